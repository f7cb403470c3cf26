/*
 * Shows the progress of an export by polling a shared WorkProgress on a timer, and cancels by
 * setting a flag in that same object. The dialog holds only a reference, so the WorkProgress must
 * outlive it. A cancel request changes the text and disables the button but leaves the dialog
 * open; whoever runs the export has to close it, for instance with accept().
 */
#include "archive/exportprogress.h"

#include "display/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The bar in the colours of the archive tree, thin like the rest of the theme.
const QString BAR_STYLE =
    u"QProgressBar { background: rgba(5, 18, 8, 160); border: 1px solid rgba(70, 110, 55, 150); "
    u"border-radius: 3px; color: #c8dcc0; text-align: center; min-height: 16px; max-height: 16px; "
    u"} "
    u"QProgressBar::chunk { background: rgba(60, 120, 50, 220); border-radius: 2px; }"_s;

constexpr int REFRESH_MS = 100;

}  // namespace

QString export_progress_text(qsizetype done, qsizetype total)
{
    return u"%1 von %2 Logs exportiert"_s.arg(done).arg(total);
}

ExportProgressDialog::ExportProgressDialog(WorkProgress& progress, QWidget* parent)
    : QDialog(parent)
    , _progress(progress)
{
    setWindowTitle(u"Export"_s);
    setModal(true);
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    lbl_progress = new QLabel;
    layout->addWidget(lbl_progress);
    bar = new QProgressBar;
    bar->setStyleSheet(BAR_STYLE);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btn_cancel = new QPushButton(u"Abbrechen"_s);
    // Return may still be held from the prompt before; only a deliberate click cancels.
    btn_cancel->setAutoDefault(false);
    btn_cancel->setDefault(false);
    btn_cancel->setStyleSheet(u"color:#ff6b6b;border-color:#ff6b6b;"_s);
    connect(btn_cancel, &QPushButton::clicked, this, &ExportProgressDialog::cancel_export);
    row->addWidget(btn_cancel);
    layout->addLayout(row);

    _timer = new QTimer(this);
    _timer->setInterval(REFRESH_MS);
    connect(_timer, &QTimer::timeout, this, &ExportProgressDialog::refresh);
    _timer->start();
    // Closing by accept() emits finished, which ends the polling even if the dialog object lives
    // on for a while.
    connect(this, &QDialog::finished, _timer, &QTimer::stop);
    // Fills the label and bar at once, as the first tick comes only after REFRESH_MS.
    refresh();
}

void ExportProgressDialog::refresh()
{
    // Each count is read once into a local, so bar and label agree even if the worker moves on
    // meanwhile. If `total` is still read as 0, `done` is cut to 0 as well.
    const qsizetype total = _progress.total;
    const qsizetype done = std::min<qsizetype>(_progress.done, total);
    // At least 1, since a maximum of 0 would make the bar a busy indicator.
    bar->setMaximum(int(std::max<qsizetype>(total, 1)));
    bar->setValue(int(done));
    if (!_cancelling)
        lbl_progress->setText(export_progress_text(done, total));
}

void ExportProgressDialog::cancel_export()
{
    // Escape can arrive repeatedly while the dialog waits; later requests change nothing.
    if (_cancelling)
        return;
    _cancelling = true;
    btn_cancel->setEnabled(false);
    lbl_progress->setText(u"Wird abgebrochen – der laufende Log wird noch fertig geschrieben..."_s);
    _progress.cancelled = true;
}

void ExportProgressDialog::reject()
{
    // Without the base class call the dialog stays open, and closing it is left to accept().
    cancel_export();
}

void ExportProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

}  // namespace qm
