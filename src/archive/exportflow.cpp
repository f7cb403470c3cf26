/*
 * Carries an export through its dialogs: a prompt for the description, a modal progress dialog
 * while the job runs, and a message box with the outcome. Progress arrives through the runner's
 * progressed signal, and a cancel goes back through stop_early. The completion callback in
 * run_export is what closes the dialog, because its reject() only asks for the stop. The dialog
 * keeps a reference to the runner, so the runner must outlive it.
 */
#include "archive/exportflow.h"

#include "display/theme.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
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

}  // namespace

QString export_progress_text(qsizetype done, qsizetype total)
{
    return u"%1 von %2 Logs exportiert"_s.arg(done).arg(total);
}

std::optional<QString> ask_export_description(QWidget* parent, const QString& label)
{
    QInputDialog prompt(parent);
    prompt.setObjectName(u"export_prompt"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(u"Export"_s);
    prompt.setLabelText(export_prompt_text(label));
    prompt.setStyleSheet(STYLE + EXPORT_DIALOG_RULES);
    _style_titlebar(&prompt);
    // An empty answer confirmed with OK comes back as an empty string, meaning no description;
    // only a cancelled prompt gives nullopt, so callers must keep the two apart.
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return prompt.textValue();
}

void run_export(WorkRunner& runner, QWidget* parent, std::function<ExportResult(WorkProgress&)> job,
                std::function<void(const ExportResult&)> done)
{
    // Goes with the result, or with `parent` should that go first.
    QPointer<ExportProgressDialog> progress = new ExportProgressDialog(runner, parent);
    progress->setObjectName(u"export_progress"_s);
    progress->setStyleSheet(STYLE + GOLD_BUTTON_RULE);
    // The QPointer turns null if `parent` has deleted the dialog by now, and `done` still gets the
    // result. accept() is used because reject() is overridden to cancel and would leave the dialog
    // open.
    runner.start(std::move(job), [progress, done = std::move(done)](const ExportResult& result) {
        if (progress) {
            progress->accept();
            progress->deleteLater();
        }
        done(result);
    });
    // show() does not block as exec() would, so whatever `job` and `done` refer to must outlive
    // this call.
    progress->show();
}

void show_export_result(QWidget* parent, const ExportResult& result)
{
    // Only failures bring the warning icon; an export that was merely cancelled shows none.
    QMessageBox box(result.failures.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning,
                    u"Export"_s, export_result_text(result), QMessageBox::Ok, parent);
    // Log paths may hold "<" or "&".
    box.setTextFormat(Qt::PlainText);
    _exec_styled(&box);
}

ExportProgressDialog::ExportProgressDialog(WorkRunner& runner, QWidget* parent)
    : QDialog(parent)
    , _runner(runner)
{
    setWindowTitle(u"Export"_s);
    setModal(true);
    setMinimumWidth(380);
    // The widgets below are made without a parent; the layouts hand them to this dialog, which
    // then deletes them.
    auto* layout = new QVBoxLayout(this);
    _lbl_progress = new QLabel;
    _lbl_progress->setObjectName(u"export_progress_text"_s);
    layout->addWidget(_lbl_progress);
    _bar = new QProgressBar;
    _bar->setObjectName(u"export_progress_bar"_s);
    _bar->setStyleSheet(BAR_STYLE);
    _bar->setTextVisible(false);
    layout->addWidget(_bar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    _btn_cancel = new QPushButton(u"Abbrechen"_s);
    _btn_cancel->setObjectName(u"export_cancel"_s);
    // Return may still be held from the prompt before; only a deliberate click cancels.
    _btn_cancel->setAutoDefault(false);
    _btn_cancel->setDefault(false);
    _btn_cancel->setStyleSheet(u"color:#ff6b6b;border-color:#ff6b6b;"_s);
    connect(_btn_cancel, &QPushButton::clicked, this, &ExportProgressDialog::_cancel_export);
    row->addWidget(_btn_cancel);
    layout->addLayout(row);

    connect(&runner, &WorkRunner::progressed, this, &ExportProgressDialog::_show_progress);
    _show_progress(0, 0);
}

void ExportProgressDialog::_show_progress(qsizetype done, qsizetype total)
{
    // QProgressBar ignores a value beyond its maximum, so `done` is capped first: 5 of 3 shows as
    // 3 of 3.
    done = std::min(done, total);
    // A range of 0 to 0 would turn the bar into a busy indicator; with no total yet it stands at 0
    // of 1 instead.
    _bar->setMaximum(int(std::max<qsizetype>(total, 1)));
    _bar->setValue(int(done));
    // After a cancel the bar still moves, but the notice set by _cancel_export must not be
    // overwritten.
    if (!_cancelling)
        _lbl_progress->setText(export_progress_text(done, total));
}

void ExportProgressDialog::_cancel_export()
{
    if (_cancelling)
        return;
    _cancelling = true;
    _btn_cancel->setEnabled(false);
    _lbl_progress->setText(
        u"Wird abgebrochen – der laufende Log wird noch fertig geschrieben..."_s);
    _runner.stop_early();
}

void ExportProgressDialog::reject()
{
    // QDialog::reject() is deliberately not called, as it would hide the dialog while the job
    // still runs.
    _cancel_export();
}

void ExportProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

}  // namespace qm
