/*
 * Sets up the Qt application with its name, icon and translations, then hands over to run_startup,
 * whose result becomes the exit code.
 */
#include "app/startup.h"
#include "base/platform.h"
#include "display/theme.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    qm::platform::prefer_freetype_under_wine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillmoor"_s);
    QApplication::setWindowIcon(qm::load_icon());
    qm::install_qt_translations(app);
    return qm::run_startup(app, qm::AppEnvironment::from_system());
}
