/*
 * Fills an environment from the running system: files beside the executable, a log folder below
 * the user's home and Qt's own folder dialog.
 */
#include "app/appenvironment.h"

#include "app/config.h"
#include "archive/archivdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace qm {

AppEnvironment AppEnvironment::from_system()
{
    // Needs a living QCoreApplication, which knows the executable's folder.
    const QDir exe_dir(QCoreApplication::applicationDirPath());
    AppEnvironment env;
    env.os = OsConventions::host();
    env.config_file = exe_dir.filePath(CONFIG_FILE_NAME.toString());
    env.error_log_file = exe_dir.filePath(u"error.log"_s);
    env.archiv_index_file = exe_dir.filePath(ARCHIV_INDEX_FILE_NAME.toString());
    // The qualifier is needed, as the member of the same name hides the function.
    env.default_log_path = qm::default_log_path(QDir::homePath(), env.os);
    env.choose_folder = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
    };
    return env;
}

}  // namespace qm
