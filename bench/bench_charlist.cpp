// The character list of a log folder with very many accounts: how long until its dialog is up
// and its view filled, the GUI thread's longest stall from the click until the view has been
// laid out, the process's memory, and the GUI thread's longest stall while the list is exported
// (into the folder's "_Bearbeitete_Logs", as the program does).
//   bench_charlist [--accounts N] [LOG_FOLDER]
// Without a folder, one is generated: a single chat log with N accounts (default 300,000), one
// line and one character each, about 10 MB.

#include "app/mainwindow.h"
#include "archive/charlistdialog.h"
#include "guibench.h"
#include "procstatus.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace qm::test;
using namespace qm;
using namespace qm::bench;

namespace {

bool write_accounts_log(const QString& base, int accounts)
{
    const QString folder = base + u"/Wirt"_s;
    if (!QDir().mkpath(folder))
        return false;
    QFile log(folder + u"/Wirt (Chatlog) 2024-01-01.log"_s);
    if (!log.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (int i = 0; i < accounts; ++i)
        text += "[20:00] [S" + QByteArray::number(i, 16).rightJustified(5, '0') + "] H" +
                QByteArray::number(i, 16).rightJustified(5, '0') + ": [Talk] hi\n";
    return log.write(text) == text.size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int accounts = 300000;
    if (args.size() >= 2 && args[0] == u"--accounts"_s) {
        accounts = args[1].toInt();
        args = args.mid(2);
    }
    if (args.size() > 1 || accounts <= 0) {
        std::fputs("usage: bench_charlist [--accounts N] [LOG_FOLDER]\n", stderr);
        return 2;
    }
    QTemporaryDir generated;
    QString folder = args.value(0);
    if (folder.isEmpty()) {
        folder = generated.path();
        if (!write_accounts_log(folder, accounts)) {
            std::fputs("bench_charlist: could not write the log\n", stderr);
            return 1;
        }
    }

    QTemporaryDir home;
    const AppEnvironment env = bench_environment(home, folder);
    MainWindow w(env);
    w.show();
    w.load_path(folder);
    std::printf("bench_charlist: %s, %lld chat logs; resident %.0f MiB before the click\n",
                args.isEmpty() ? qPrintable(u"%1 accounts generated"_s.arg(accounts))
                               : qPrintable(folder),
                qlonglong(w.all_entries_for_tests().size()), status_mib("VmRSS"));
    std::fflush(stdout);

    Heartbeat hb;
    // The window's first painting is not the list's.
    wait_until_quiet(hb);
    qint64 t0 = 0, t_dialog = -1, t_filled = -1, t_quiet = -1;
    double stall_ms = 0, stall_cpu_ms = 0, open_rss = -1;
    qint64 stall_from = 0;
    QString title, box_text;
    Figures exported{};
    bool finished = false;
    // Runs inside the dialog's own event loop: waits for the view and the quiet after it, then
    // closes the dialog.
    const auto follow = [&](CharacterListDialog* dlg) {
        title = lbl_title(*dlg)->text();
        run_until([dlg] { return dlg->idle_for_tests(); });
        t_filled = hb.now();
        t_quiet = wait_until_quiet(hb);
        stall_ms = hb.longest_ms();
        stall_cpu_ms = hb.longest_cpu_ms();
        stall_from = hb.longest_from();
        open_rss = status_mib("VmRSS");
        // The export of every account, its result box closed as soon as it is up.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box_text = box->text();
                box->accept();
            }
        });
        answer.start(20);
        exported = measure(
            hb, [&] { btn_export(*dlg)->click(); }, [&] { return !box_text.isEmpty(); });
        dlg->reject();
        finished = true;
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CharacterListDialog*>(QApplication::activeModalWidget());
        if (!dlg || t_dialog >= 0)
            return;
        t_dialog = hb.now();
        QTimer::singleShot(0, dlg, [&follow, dlg] { follow(dlg); });
    });
    watch.start(5);
    QTimer::singleShot(0, [&] {
        hb.restart();
        t0 = hb.now();
        btn_charlist(w)->click();
    });
    run_until([&] { return finished; });

    std::printf("  %s\n", qPrintable(title));
    std::printf("  dialog up after %8.1f ms, view filled after %8.1f ms, quiet after %8.1f ms\n",
                (t_dialog - t0) / 1e6, (t_filled - t0) / 1e6, (t_quiet - t0) / 1e6);
    std::printf("  longest GUI stall %8.1f ms (%.1f ms on the CPU), from %.1f ms on\n", stall_ms,
                stall_cpu_ms, (stall_from - t0) / 1e6);
    std::printf("  export (%s): longest GUI stall %.1f ms (%.1f ms on the CPU), done after %.1f "
                "ms, box answered within 20 ms\n",
                qPrintable(box_text.section(u'\n', 0, 0)), exported.stall_ms, exported.stall_cpu_ms,
                exported.shown_ms);
    std::printf("  resident with the dialog open %.0f MiB, peak %.0f MiB\n", open_rss,
                status_mib("VmHWM"));
    return 0;
}
