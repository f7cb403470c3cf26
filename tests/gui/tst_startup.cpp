/*
 * Runs the program's start-up against throwaway folders and checks what the user would see and
 * what stays on disk. The tests come in two depths: some call load_start_folder on a window they
 * own and inspect its widgets, others call run_startup, which builds the window, runs the event
 * loop and hands failures to a callback. Since run_startup blocks, whatever must happen inside its
 * loop is queued on a timer beforehand, and that timer also ends the loop with a recognisable exit
 * code. Simulated failures mostly put a plain file where a folder is expected.
 */
#include "app/config.h"
#include "app/mainwindow.h"
#include "app/pathrow.h"
#include "app/startup.h"
#include "display/widgets.h"
#include "support/appfixture.h"
#include "support/filesizelimit.h"
#include "support/windowparts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

QApplication& application()
{
    // The cast holds because QTEST_MAIN creates a QApplication, not just a QCoreApplication,
    // before the first test runs.
    return static_cast<QApplication&>(*QCoreApplication::instance());
}

// Top-level widgets include hidden ones, so an empty result means that no main window exists at
// all, not merely that none is shown. The tests use it after run_startup to see that the window
// was destroyed on return.
QList<MainWindow*> main_windows()
{
    QList<MainWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w))
            out.append(m);
    return out;
}

// One call of the failure callback. The visibility has to be noted during the call, because the
// window is gone by the time run_startup returns.
struct Presented {
    QString title;
    QString text;
    bool window_visible;
};

}  // namespace

// Qt Test calls the private slots in the order of their declaration. A slot with the suffix _data
// fills the table for the slot of the same name, which then runs once for each row.
class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows walk down the order of choice: standard folder, first remembered folder, dialog. In
    // the first row everything exists, so loading "standard" proves that it goes before the others
    // and that no dialog opens.
    void startFolder_data()
    {
        QTest::addColumn<bool>("standard_exists");
        QTest::addColumn<bool>("first_exists");
        QTest::addColumn<bool>("second_exists");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("loaded");  // "standard", "first", "second", "chosen" or ""
        QTest::addColumn<bool>("asked");

        QTest::newRow("standard folder exists")
            << true << true << true << true << u"standard"_s << false;
        QTest::newRow("first remembered folder exists")
            << false << true << true << true << u"first"_s << false;
        // The second remembered folder exists here and is still passed over: only the front of the
        // list is tried before the user is asked.
        QTest::newRow("only the second exists: dialog, folder chosen")
            << false << false << true << true << u"chosen"_s << true;
        QTest::newRow("dialog cancelled") << false << false << false << false << QString() << true;
    }

    void startFolder()
    {
        QFETCH(bool, standard_exists);
        QFETCH(bool, first_exists);
        QFETCH(bool, second_exists);
        QFETCH(bool, choose);
        QFETCH(QString, loaded);
        QFETCH(bool, asked);

        Fixture fx;
        if (standard_exists)
            fx.log_folder(u"home/Documents/Neverwinter Nights 2/Logs"_s, {u"Std"_s});
        const QString first = fx.path(u"first"_s);
        const QString second = fx.path(u"second"_s);
        if (first_exists)
            fx.log_folder(u"first"_s, {u"First"_s});
        if (second_exists)
            fx.log_folder(u"second"_s, {u"Second"_s});
        // Created in every row, even where it must not be loaded; it counts only once its path is
        // queued as the dialog's answer. With nothing queued the dialog counts as cancelled.
        const QString chosen = fx.log_folder(u"chosen"_s, {u"Chosen"_s});
        if (choose)
            fx.answers->append(chosen);
        // Kept as exact bytes so that the end of the test can tell an untouched file from one that
        // was parsed and written again with the same content.
        const QByteArray hand_written =
            u"{\"recent_paths\":[\"%1\",\"%2\"]}"_s.arg(first, second).toUtf8();
        fx.write_config(hand_written);

        const AppEnvironment env = fx.env();
        MainWindow w(env);
        // The window is never shown in this test, so the folder is loaded, or the dialog opened,
        // while it is still hidden.
        load_start_folder(w, env);

        const QHash<QString, QString> folders{{u"standard"_s, fx.standard()},
                                              {u"first"_s, first},
                                              {u"second"_s, second},
                                              {u"chosen"_s, chosen}};
        const QHash<QString, QString> characters{{u"standard"_s, u"Std"_s},
                                                 {u"first"_s, u"First"_s},
                                                 {u"second"_s, u"Second"_s},
                                                 {u"chosen"_s, u"Chosen"_s}};
        const QAbstractButton* checked = path_row(w)->group()->checkedButton();
        if (loaded.isEmpty()) {
            // Null, not just empty, is what marks a window that has no folder loaded.
            QVERIFY(w.base_path().isNull());
            QCOMPARE(folder_list(w)->count(), 0);
        } else {
            QCOMPARE(w.base_path(), folders[loaded]);
            QCOMPARE(folder_list(w)->count(), 1);
            // Each folder holds one character with a name of its own, so the list entry shows
            // which folder was really read, independently of the path the window reports.
            QCOMPARE(folder_list(w)->item(0)->text(), characters[loaded]);
            // The row shows the folder that was loaded, also where another one is remembered.
            QVERIFY(checked);
            QCOMPARE(checked->property("path").toString(), folders[loaded]);
        }
        const auto* name = path_row(w)->findChild<QLabel*>(u"loaded_folder"_s);
        QVERIFY(name);
        if (loaded.isEmpty()) {
            QCOMPARE(name->text(), u"Kein Ordner geladen"_s);
        } else {
            // The label holds a shortened path and the tooltip is built from the full one, so both
            // are compared with the helpers' results for the same folder.
            QCOMPARE(name->text(),
                     u"Geladen: "_s + elide_middle(folders[loaded], PATH_LABEL_CHARS));
            QCOMPARE(name->toolTip(), path_tooltip(folders[loaded]));
        }

        // At most one question is asked: a cancelled dialog is not opened a second time.
        QCOMPARE(fx.asked->size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(fx.asked->front().parent, static_cast<QWidget*>(&w));
            QCOMPARE(fx.asked->front().title, u"Log-Ordner wählen"_s);
            QVERIFY(!fx.asked->front().parent_visible);
        }
        // A choice goes to the front of the remembered list and the two older entries keep their
        // order behind it, even though neither was loaded. In the other rows, cancelling included,
        // the settings file must not change by a byte.
        if (loaded == u"chosen")
            QCOMPARE(fx.remembered(), (QStringList{chosen, first, second}));
        else
            QCOMPARE(fx.config_bytes(), hand_written);
    }

    // With no settings file to start from, the choice alone must create one that holds exactly
    // that folder.
    void startFolder_withoutSettings_remembersChoice()
    {
        Fixture fx;
        const QString chosen = fx.log_folder(u"chosen"_s, {u"Chosen"_s});
        fx.answers->append(chosen);
        const AppEnvironment env = fx.env();
        MainWindow w(env);
        load_start_folder(w, env);
        QCOMPARE(w.base_path(), chosen);
        QCOMPARE(fx.remembered(), QStringList{chosen});
    }

    void runStartup_showsWindowAndReturnsLoopStatus()
    {
        Fixture fx;
        fx.log_folder(u"home/Documents/Neverwinter Nights 2/Logs"_s, {u"Std"_s});
        int presented = 0;
        bool shown_and_loaded = false;
        // Queued before run_startup is called and fired once its loop handles events. By then the
        // window has to be visible with its folder loaded; exit code 7 then shows that the loop's
        // status is passed through unchanged.
        QTimer::singleShot(0, this, [&] {
            const QList<MainWindow*> windows = main_windows();
            shown_and_loaded = windows.size() == 1 && windows.front()->isVisible() &&
                               windows.front()->base_path() == fx.standard();
            QCoreApplication::exit(7);
        });
        const int status = run_startup(application(), fx.env(),
                                       [&](const QString&, const QString&) { ++presented; });
        QCOMPARE(status, 7);
        QVERIFY(shown_and_loaded);
        QCOMPARE(presented, 0);
        QVERIFY(!QFileInfo::exists(fx.path(u"exe/error.log"_s)));
        // The window belongs to run_startup and has to be destroyed before it returns.
        QVERIFY(main_windows().isEmpty());
    }

    // The program's own files lie beside the executable; the standard folder lies below the
    // user's home in native form, on Windows below the user profile.
    void fromSystem_paths()
    {
        const AppEnvironment env = AppEnvironment::from_system();
        const QString exe_dir = QCoreApplication::applicationDirPath();
        QCOMPARE(QFileInfo(env.config_file).absolutePath(), exe_dir);
        QCOMPARE(QFileInfo(env.config_file).fileName(), u"quillmoor_config.json"_s);
        QCOMPARE(QFileInfo(env.archiv_index_file).absolutePath(), exe_dir);
        QCOMPARE(QFileInfo(env.archiv_index_file).fileName(), u"archiv_index.json"_s);
        QCOMPARE(QFileInfo(env.error_log_file).absolutePath(), exe_dir);
        QCOMPARE(QFileInfo(env.error_log_file).fileName(), u"error.log"_s);
#ifdef Q_OS_WIN
        const QString profile = qEnvironmentVariable("USERPROFILE");
        QVERIFY(!profile.isEmpty());
        // The profile path is cleaned the same way on the expected side, so a trailing or doubled
        // separator in USERPROFILE makes no difference: "C:\Users\x\" becomes "C:\Users\x" before
        // the rest is appended.
        QCOMPARE(env.default_log_path,
                 QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(profile))) +
                     u"\\Documents\\Neverwinter Nights 2\\Logs"_s);
#else
        QCOMPARE(env.default_log_path,
                 QDir::homePath() + u"/Documents/Neverwinter Nights 2/Logs"_s);
#endif
    }

    // The settings file's folder takes no files (a file stands where it should be): the window
    // comes up and a warning over it names the folder; the loop runs once it is closed.
    void runStartup_settingsFolderNotWritable_warns()
    {
        Fixture fx;
        fx.log_folder(u"home/Documents/Neverwinter Nights 2/Logs"_s, {u"Std"_s});
        // A path below a plain file can never be created, which blocks writing on every platform
        // without touching permissions.
        Fixture::touch(fx.path(u"blocked"_s));
        AppEnvironment env = fx.env();
        env.config_file = fx.path(u"blocked/quillmoor_config.json"_s);
        QString title;
        QString text;
        bool over_visible_window = false;
        QTimer::singleShot(0, this, [&] {
            // Runs while the box is open. If something else were modal, or nothing, the strings
            // would stay empty and the comparisons below would fail.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                const QList<MainWindow*> windows = main_windows();
                over_visible_window = windows.size() == 1 && windows.front()->isVisible() &&
                                      box->parentWidget() == windows.front();
                box->accept();
            }
        });
        // Ends the window's own loop, not the box's.
        QTimer exit_when_back;
        // Polls every 10 ms, also while the box is open. Qt Test calls the slots without a running
        // loop, so level 1 is the outermost loop started by run_startup; both conditions together
        // leave the box's own loop alone.
        connect(&exit_when_back, &QTimer::timeout, this, [] {
            if (!QApplication::activeModalWidget() && QThread::currentThread()->loopLevel() == 1)
                QCoreApplication::exit(5);
        });
        exit_when_back.start(10);
        const int status = run_startup(application(), env, [](const QString&, const QString&) {});
        QCOMPARE(status, 5);
        QCOMPARE(title, u"Quillmoor"_s);
        QCOMPARE(text, unwritable_folder_text(QDir::toNativeSeparators(fx.path(u"blocked"_s))));
        QVERIFY(text.startsWith(u"Quillmoor kann in seinem Ordner nicht schreiben:\n"_s));
        QVERIFY(over_visible_window);
        QVERIFY(!folder_is_writable(fx.path(u"blocked"_s)));
        QVERIFY(folder_is_writable(fx.path(u"exe"_s)));
        // Listed after the folder was probed for writing, hidden entries included, so a probe file
        // left behind would show up here, and so would an error log.
        QCOMPARE(QDir(fx.path(u"exe"_s))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void runStartup_failure_reportsAndReturnsZero_data()
    {
        // "kind" is the qualified type name of the exception, as the report's "Kind:" line must
        // give it.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("kind");
        QTest::newRow("standard folder is a file") << u"standard"_s << u"qm::LogFolderUnreadable"_s;
        QTest::newRow("first remembered folder is a file")
            << u"remembered"_s << u"qm::LogFolderUnreadable"_s;
        QTest::newRow("folder dialog throws") << u"dialog"_s << u"std::runtime_error"_s;
    }

    void runStartup_failure_reportsAndReturnsZero()
    {
        QFETCH(QString, failure);
        QFETCH(QString, kind);
        Fixture fx;
        AppEnvironment env = fx.env();
        QString message;
        if (failure == u"standard") {
            // The path exists but cannot be read as a folder. That has to count as a failure and
            // must not fall through to the next candidate.
            Fixture::touch(fx.standard());
            message = u"Ordner kann nicht gelesen werden: "_s + fx.standard();
        } else if (failure == u"remembered") {
            Fixture::touch(fx.path(u"file"_s));
            fx.write_config(u"{\"recent_paths\": [\"%1\"]}"_s.arg(fx.path(u"file"_s)).toUtf8());
            message = u"Ordner kann nicht gelesen werden: "_s + fx.path(u"file"_s);
        } else {
            // Neither a standard nor a remembered folder exists in this row, so the start gets as
            // far as the dialog. The umlaut in the narrow string also checks that what() is
            // decoded as UTF-8.
            env.choose_folder = [](QWidget*, const QString&) -> QString {
                throw std::runtime_error("Dialog nicht verfügbar");
            };
            message = u"Dialog nicht verfügbar"_s;
        }
        // An earlier report is replaced whole.
        Fixture::touch(env.error_log_file);
        {
            // The inner scope closes the file, so its bytes are on disk before run_startup writes
            // to the same path.
            QFile old(env.error_log_file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(2000, 'x'));
        }

        // Reached only if the event loop ran, which it must not.
        QTimer loop_guard;
        // If the loop did start, exit code 99 would end it and fail the status check instead of
        // leaving the test hanging. As a local object the timer dies with the test and cannot fire
        // into a later one.
        loop_guard.setSingleShot(true);
        connect(&loop_guard, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        loop_guard.start(0);

        QList<Presented> presented;
        const int status =
            run_startup(application(), env, [&](const QString& title, const QString& text) {
                bool visible = false;
                for (MainWindow* w : main_windows())
                    visible = visible || w->isVisible();
                presented.append({title, text, visible});
            });
        QCOMPARE(status, 0);
        QCOMPARE(presented.size(), 1);
        QCOMPARE(presented.front().title, u"Fehler"_s);
        QCOMPARE(presented.front().text,
                 QString(u"Startfehler:\n"_s + message + u"\n\nDetails in error.log"));
        QVERIFY(!presented.front().window_visible);
        QVERIFY(main_windows().isEmpty());

        QFile log(env.error_log_file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(log.readAll());
        // The line break in the search text makes the whole line match, so a longer type name
        // beginning the same way would not pass.
        QVERIFY2(report.contains(u"Kind: "_s + kind + u'\n'), qPrintable(report));
        QVERIFY2(report.contains(u"Message: "_s + message + u'\n'), qPrintable(report));
        QVERIFY2(report.contains(u"Where: loading the start folder"_s), qPrintable(report));
        // A run of 50 could only come from the 2000 bytes written above, so it would reveal a
        // report that was appended or written over the old one without truncating it.
        QVERIFY(!report.contains(QString(50, u'x')));
    }

    // Qt's own texts, such as the buttons of the export prompt and the message boxes, speak
    // German once the start has installed Qt's German translation.
    void qtTranslations_germanStandardButtons()
    {
        const QStringList folders{
            QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(u"translations"_s)};
        // The catalogue may lie in Qt's own folder or beside the executable; one of them is
        // enough. Without it the test is skipped, since there would be no German text to find.
        const bool present = std::any_of(folders.begin(), folders.end(), [](const QString& f) {
            return QFileInfo::exists(QDir(f).filePath(u"qtbase_de.qm"_s));
        });
        if (!present)
            QSKIP("Qt's German translation (qtbase_de.qm) is not installed here");
        QVERIFY(install_qt_translations(*qApp));
        // Built after the installation, so that the buttons take their texts from the translation.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Close);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), u"Abbrechen"_s);
        QCOMPARE(box.button(QDialogButtonBox::Close)->text(), u"Schließen"_s);
        // The translators are children of the application and would outlive this test; they are
        // taken out so that later tests see Qt's texts untranslated again.
        for (QTranslator* t : qApp->findChildren<QTranslator*>())
            QCoreApplication::removeTranslator(t);
    }

    // Two failures at once: the standard folder is a file, and the log's path lies below a file.
    // The second must not hide the first, so the user is still told exactly once, and the blocking
    // file is not replaced by a folder.
    void runStartup_errorLogNotWritable_stillReports()
    {
        Fixture fx;
        Fixture::touch(fx.standard());
        Fixture::touch(fx.path(u"blocker"_s));
        AppEnvironment env = fx.env();
        env.error_log_file = fx.path(u"blocker/error.log"_s);
        QStringList titles;
        const int status =
            run_startup(application(), env,
                        [&](const QString& title, const QString&) { titles.append(title); });
        QCOMPARE(status, 0);
        QCOMPARE(titles, QStringList{u"Fehler"_s});
        QVERIFY(QFileInfo(fx.path(u"blocker"_s)).isFile());
    }

    // On a full disk the earlier report stays whole, and the message does not point to a
    // report that was never written.
    void runStartup_fullDisk_earlierReportKept()
    {
        if (!test::CAN_LIMIT_FILE_SIZE)
            QSKIP("No file size limit on this system.");
        Fixture fx;
        Fixture::touch(fx.standard());
        const AppEnvironment env = fx.env();
        // Has to be written before the size limit applies, since no file can grow after that.
        const QByteArray earlier = "Quillmoor start-up failure\nKind: earlier\n";
        {
            QFile old(env.error_log_file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(earlier);
        }
        QStringList texts;
        {
            // The limit spans only the call of run_startup, with zero bytes allowed, so that
            // writing the report fails while the earlier one is still in place.
            const test::FileSizeLimit full(0);
            QVERIFY(full.ok());
            QCOMPARE(run_startup(application(), env,
                                 [&](const QString&, const QString& text) { texts.append(text); }),
                     0);
        }
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.front().contains(u"\n\nerror.log konnte nicht geschrieben werden: "_s),
                 qPrintable(texts.front()));
        QFile log(env.error_log_file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Equal to the byte: the earlier report was neither truncated before the failed write nor
        // added to.
        QCOMPARE(log.readAll(), earlier);
    }
};

}  // namespace qm

// Stands outside the namespace because it defines main(). The moc output is included after it
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in the
// same translation unit.
QTEST_MAIN(qm::TestStartup)
#include "tst_startup.moc"
