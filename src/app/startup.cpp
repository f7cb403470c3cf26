/*
 * Takes the program from creating the main window to the end of the event loop, and turns a
 * failure on the way into an error report instead of a window. The scan threads start first, then
 * the window is built and the start folder loaded; only after that is the window shown and the
 * settings folder checked. An unreadable start folder comes back as an optional text and other
 * failures arrive as exceptions, but both end in the same reporting step. Installing Qt's
 * translations is a separate step that run_startup does not perform itself.
 */
#include "app/startup.h"

#include "app/config.h"
#include "base/platform.h"
#include "base/wholefile.h"
#include "base/work.h"
#include "display/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QM_HAVE_CXXABI 1
#endif

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Uses the dynamic type: a std::bad_alloc caught as std::exception is still reported under its own
// name.
QString kind_of(const std::exception& e)
{
    const char* raw = typeid(e).name();
#ifdef QM_HAVE_CXXABI
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
#endif
    return QString::fromUtf8(raw);
}

// How the error report names a start folder that cannot be listed, and where it arose; the
// report reads as it did when this failure was thrown, so that reports stay comparable.
const QString UNREADABLE_KIND = u"qm::LogFolderUnreadable"_s;
// Starts with " > " because the report appends it to the current step.
const QString UNREADABLE_WHERE = u" > MainWindow::_load_path > MainWindow::_index"_s;

// Written whole or not at all. Returns why the report could not be written; the message box
// follows either way.
std::optional<QString> write_error_report(const QString& file, const QString& kind,
                                          const QString& message, const QString& where,
                                          const OsConventions& os)
{
    QString text = u"Quillmoor start-up failure\n"_s + u"Time: "_s +
                   QDateTime::currentDateTime().toString(Qt::ISODate) + u"\nKind: "_s + kind +
                   u"\nMessage: "_s + message + u"\nWhere: "_s + where;
    // One pass at the end also converts line breaks inside the message, not only those between the
    // fields.
    text.replace(u'\n', os.line_separator());
    return replace_whole_file(file, text.toUtf8());
}

}  // namespace

// Each branch returns at once: a folder that exists but cannot be listed ends the search, and no
// later candidate is tried.
std::optional<QString> load_start_folder(MainWindow& window, const AppEnvironment& env)
{
    constexpr auto END = MainWindow::Unreadable::EndLoad;
    if (QFileInfo::exists(window.DEFAULT_LOG_PATH))
        return window.load_path(window.DEFAULT_LOG_PATH, END);
    // Only the first remembered folder counts. If it is gone, the user is asked, even when later
    // ones still exist.
    const QStringList recent = recent_paths(load_config(env.config_file));
    if (!recent.isEmpty() && QFileInfo::exists(recent.front()))
        return window.load_path(recent.front(), END);
    const QString chosen = env.choose_folder(&window, u"Log-Ordner wählen"_s);
    if (!chosen.isEmpty())
        return window.load_path(chosen, END);
    // Choosing nothing is not a failure: the window then opens without a loaded folder.
    return std::nullopt;
}

bool install_qt_translations(QCoreApplication& app)
{
    // Qt does not take ownership of an installed translator, so the application is its parent and
    // keeps it alive.
    auto* translator = new QTranslator(&app);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QDir(QCoreApplication::applicationDirPath()).filePath(u"translations"_s)}) {
        if (translator->load(german, u"qtbase"_s, u"_"_s, folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
    }
    delete translator;
    return false;
}

QString unwritable_folder_text(const QString& folder)
{
    return u"Quillmoor kann in seinem Ordner nicht schreiben:\n"_s + folder +
           u"\n\nDie gemerkten Log-Ordner und der Archiv-Index werden deshalb nicht "
           u"gespeichert. Entpacken Sie Quillmoor in einen Ordner, in dem Sie schreiben dürfen, "
           u"zum Beispiel unter „Dokumente“, nicht unter „Programme“."_s;
}

void warn_if_settings_unwritable(QWidget* window, const AppEnvironment& env)
{
    const QString folder = QFileInfo(env.config_file).absolutePath();
    if (folder_is_writable(folder))
        return;
    QMessageBox box(QMessageBox::Warning, u"Quillmoor"_s,
                    unwritable_folder_text(QDir::toNativeSeparators(folder)), QMessageBox::Ok,
                    window);
    _exec_styled(&box);
}

int run_startup(QApplication& app, const AppEnvironment& env, const ErrorPresenter& present)
{
    // Made now, so that the first search finds its threads waiting.
    start_scan_threads();
    std::unique_ptr<MainWindow> window;
    QString step;
    // Captures by reference, so `step` names the stage reached when the failure struck, such as
    // "loading the start folder > MainWindow::_load_path > MainWindow::_index".
    const auto report = [&](const QString& kind, const QString& message, const QString& where) {
        // The window goes before the message appears; if its constructor threw, there is none and
        // this does nothing.
        window.reset();
        const std::optional<QString> unwritten =
            write_error_report(env.error_log_file, kind, message, step + where, env.os);
        present(u"Fehler"_s,
                u"Startfehler:\n"_s + message +
                    (unwritten ? u"\n\nerror.log konnte nicht geschrieben werden: "_s + *unwritten
                               : u"\n\nDetails in error.log"_s));
        return 0;
    };
    // Covers only building and loading; exceptions after this block are not turned into a report.
    try {
        step = u"building the main window"_s;
        window = std::make_unique<MainWindow>(env);
        step = u"loading the start folder"_s;
        if (const std::optional<QString> unreadable = load_start_folder(*window, env))
            return report(UNREADABLE_KIND, *unreadable, UNREADABLE_WHERE);
    } catch (const std::exception& e) {
        return report(kind_of(e), QString::fromUtf8(e.what()), QString());
    } catch (...) {
        return report(u"unknown"_s, u"Unbekannter Fehler"_s, QString());
    }
    // Shown before the warning, so that the warning box has a visible parent.
    window->show();
    _style_titlebar(window.get());
    warn_if_settings_unwritable(window.get(), env);
    return app.exec();
}

int run_startup(QApplication& app, const AppEnvironment& env)
{
    return run_startup(app, env, &platform::show_error_box);
}

}  // namespace qm
