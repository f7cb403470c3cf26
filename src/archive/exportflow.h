#pragma once

// The dialogs around an export from the main window: the prompt for the description, the
// progress dialog while the export runs, and the closing message box.

#include "archive/export.h"
#include "base/work.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QWidget;

namespace qm {

// How often the progress dialog shows how far the export has come; the export's runner reports
// at this pace.
inline constexpr int EXPORT_PROGRESS_MS = 100;

// Asks for the description in the copies' names ("Export", export_prompt_text(`label`)); none
// when the user cancels.
std::optional<QString> ask_export_description(QWidget* parent, const QString& label);

// Runs `job` through `runner` behind the modal progress dialog over `parent`, so the window
// keeps repainting and takes no other input. Once the job is done, also after a cancel, the
// dialog closes and `done` gets its result on the GUI thread.
void run_export(WorkRunner& runner, QWidget* parent, std::function<ExportResult(WorkProgress&)> job,
                std::function<void(const ExportResult&)> done);

// The closing message box of an export.
void show_export_result(QWidget* parent, const ExportResult& result);

// The modal dialog over the main window while an export runs: how many of the logs are written,
// and "Abbrechen". Cancelling (the button, Escape or the window's close button) asks the export
// to stop after the log being written; the dialog stays until the export is done, so nothing is
// left half-written behind it. Return does not cancel.
class ExportProgressDialog final : public QDialog {
    Q_OBJECT

public:
    // Shows what `runner` reports of the export it runs, and cancels that export.
    explicit ExportProgressDialog(WorkRunner& runner, QWidget* parent = nullptr);

    bool cancelling_for_tests() const noexcept { return _cancelling; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks the export to stop after the log being written.
    void _cancel_export();
    // Shows how far the export has come.
    void _show_progress(qsizetype done, qsizetype total);

    // Object names "export_progress_text", "export_progress_bar" and "export_cancel".
    QLabel* _lbl_progress = nullptr;
    QProgressBar* _bar = nullptr;
    QPushButton* _btn_cancel = nullptr;
    WorkRunner& _runner;
    bool _cancelling = false;
};

// "{done} von {total} Logs exportiert"
QString export_progress_text(qsizetype done, qsizetype total);

}  // namespace qm
