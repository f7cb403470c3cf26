/*
 * Runs the dialogs of an export one after another: the question for a description, the progress
 * while a worker writes the copies, and the closing message. The functions share no state; the
 * caller carries the description into the worker and the result into the message.
 */
#include "app/exportflow.h"

#include "archive/exportprogress.h"
#include "display/theme.h"

#include <QInputDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace qm {

std::optional<QString> ask_export_description(QWidget* parent, const QString& label)
{
    QInputDialog prompt(parent);
    prompt.setObjectName(u"export_prompt"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(u"Export"_s);
    prompt.setLabelText(export_prompt_text(label));
    prompt.setStyleSheet(STYLE + EXPORT_DIALOG_RULES);
    _style_titlebar(&prompt);
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted but empty text is returned as an empty string, which is distinct from the
    // cancelled case above.
    return prompt.textValue();
}

ExportResult run_export(ExportWorker& worker, QWidget* parent,
                        const std::function<void(WorkProgress*)>& starting)
{
    // Declared outside the block because the handler writes to it by reference and it must outlive
    // the dialog.
    ExportResult result;
    {
        ExportProgressDialog progress(worker.progress, parent);
        progress.setObjectName(u"export_progress"_s);
        progress.setStyleSheet(STYLE + GOLD_BUTTON_RULE);
        QObject::connect(&worker, &ExportWorker::done, &progress,
                         [&result, &progress](const ExportResult& r) {
                             // Stored before accept(), which ends the exec() below.
                             result = r;
                             progress.refresh();
                             progress.accept();
                         });
        if (starting)
            starting(&worker.progress);
        // Started only after the connection is made, so that even a very quick worker's signal is
        // not missed.
        worker.start();
        progress.exec();
    }
    // The dialog, which reads the worker's progress, is gone before the worker.
    worker.wait();
    return result;
}

void show_export_result(QWidget* parent, const ExportResult& result)
{
    QMessageBox box(result.failures.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning,
                    u"Export"_s, export_result_text(result), QMessageBox::Ok, parent);
    // Log paths may hold "<" or "&".
    box.setTextFormat(Qt::PlainText);
    _exec_styled(&box);
}

}  // namespace qm
