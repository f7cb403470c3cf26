#pragma once

#include "archive/export.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qm {

// The dialogs around an export from the main window.

// Asks for the description in the copies' names ("Export", export_prompt_text(`label`)); none
// when the user cancels.
std::optional<QString> ask_export_description(QWidget* parent, const QString& label);

// Runs `worker` behind the modal progress dialog over `parent`, so the window keeps repainting,
// and returns its result once the worker is done, also after a cancel. `starting` sees the
// worker's progress just before the worker starts. The worker is waited for, not deleted.
ExportResult run_export(ExportWorker& worker, QWidget* parent,
                        const std::function<void(WorkProgress*)>& starting);

// The closing message box of an export.
void show_export_result(QWidget* parent, const ExportResult& result);

}  // namespace qm
