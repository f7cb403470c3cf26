#pragma once

#include "base/osconventions.h"

#include <QString>

#include <functional>

class QWidget;

namespace qm {

// Asks for a folder; returns its path as the dialog gives it (forward slashes), or an empty
// text when the user cancels.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;

// What the main window and the start-up take from their surroundings, so that tests can put in
// their own settings file, standard folder and folder dialog.
struct AppEnvironment {
    QString config_file;
    QString default_log_path;
    QString error_log_file;
    QString archiv_index_file;
    FolderChooser choose_folder;
    // Set by whoever makes the environment; from_system() takes the host's.
    OsConventions os;

    // The settings file, the error report and the archive index beside the executable, the
    // standard folder below the user's home, and QFileDialog::getExistingDirectory.
    static AppEnvironment from_system();
};

}  // namespace qm
