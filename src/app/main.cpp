#include "app/startup.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillmoor"_s);
    return qm::run_startup(app, qm::AppEnvironment::from_system());
}
