#pragma once

#include "base/work.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace qm {

// The modal dialog over the main window while an export runs on its worker: how many of the
// logs are written, and "Abbrechen". Cancelling (the button, Escape or the window's close
// button) asks the export to stop after the log being written; the dialog stays until the
// worker is done, so nothing is left half-written behind it. Return does not cancel.
class ExportProgressDialog final : public QDialog {
    Q_OBJECT

public:
    ExportProgressDialog(WorkProgress& progress, QWidget* parent = nullptr);

    QLabel* lbl_progress = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* btn_cancel = nullptr;

    // Asks the export to stop after the log being written.
    void cancel_export();
    bool cancelling() const noexcept { return _cancelling; }
    // Shows how far the export has come.
    void refresh();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    WorkProgress& _progress;
    QTimer* _timer = nullptr;
    bool _cancelling = false;
};

// "{done} von {total} Logs exportiert"
QString export_progress_text(qsizetype done, qsizetype total);

}  // namespace qm
