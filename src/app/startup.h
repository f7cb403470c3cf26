#pragma once

#include "app/mainwindow.h"

#include <QString>

#include <functional>
#include <optional>

class QApplication;
class QCoreApplication;

namespace qm {

// Shows the start-up error report's message; by default the platform's error box.
using ErrorPresenter = std::function<void(const QString& title, const QString& text)>;

// Gives Qt's own texts (standard buttons such as "Abbrechen", the standard dialogs) in German:
// installs Qt's German translation from Qt's translations folder, or from the folder
// "translations" beside the executable, where a bundled build carries it. False when neither
// holds it; Qt then speaks English.
bool install_qt_translations(QCoreApplication& app);

// Chooses and loads the start folder: the standard folder if anything exists there, else the
// first remembered folder if anything exists there, else one the user picks. Returns why the
// chosen folder cannot be listed, which ends the start; the load ends there too.
std::optional<QString> load_start_folder(MainWindow& window, const AppEnvironment& env);

// The warning shown at start when the folder of the settings file takes no files; `folder` in
// native form.
QString unwritable_folder_text(const QString& folder);

// Shows that warning over `window` if the folder of env.config_file takes no files. The settings
// file and the archive index are written there; a player who unpacked the program under
// "Program Files" would otherwise lose both without a word.
void warn_if_settings_unwritable(QWidget* window, const AppEnvironment& env);

// The whole start: builds the main window, loads the start folder, shows the window and runs
// the event loop, returning its exit status. A failure before the loop runs writes the error
// report to env.error_log_file, shows "Fehler" through `present`, and returns 0 without ever
// showing the window.
int run_startup(QApplication& app, const AppEnvironment& env, const ErrorPresenter& present);
int run_startup(QApplication& app, const AppEnvironment& env);

}  // namespace qm
