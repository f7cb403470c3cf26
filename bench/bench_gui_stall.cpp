// The longest stall of the GUI thread while the main window shows a large search result,
// re-renders it with the spam toggle and restores it from the history; while the log viewer
// opens the folder's largest chat log, toggles its spam and releases a line; while every log
// with hits is exported; and while the archive is built over those copies, searched for the
// first time and one of its largest copies read into the pane.
//   bench_gui_stall LOG_FOLDER [TERM [MODE]]     (defaults: Brom, Charakter)
// The export writes its copies into LOG_FOLDER/_Bearbeitete_Logs, as the program does.
//
// A timer beats every 5 ms on the GUI thread; a case's figure is the longest gap between two
// beats from the moment the action starts until the view shows its result and the text view
// has finished laying it out. Beside it stands the GUI thread's own CPU time within that gap:
// on a machine busy with other work a gap can also be time the thread waited for a core. For
// comparison, the same lines are also set into a plain QTextEdit with setHtml, as a view
// filled on the GUI thread would do.

#include "app/mainwindow.h"
#include "archive/archivdialog.h"
#include "display/logviewerdialog.h"
#include "display/resultsrender.h"
#include "display/searchpanel.h"
#include "guibench.h"
#include "search/scanengine.h"
#include "support/windowparts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qm::test;
using namespace qm;
using namespace qm::bench;

namespace {

qsizetype view_lines(const HitGroups& hits)
{
    qsizetype lines = 0;
    for (const HitGroup& group : hits)
        lines += group.show_indices.size();
    return lines;
}

// The character folders whose hits come closest to `target` lines in the view.
QStringList folders_for(const HitGroups& all, const QStringList& folders, qsizetype target)
{
    QStringList best;
    qsizetype best_lines = -1;
    const qsizetype n = std::min<qsizetype>(folders.size(), 20);
    for (quint32 mask = 1; mask < (1u << n); ++mask) {
        QStringList chosen;
        for (qsizetype i = 0; i < n; ++i)
            if (mask & (1u << i))
                chosen.append(folders[i]);
        HitGroups hits;
        for (const HitGroup& g : all)
            if (chosen.contains(g.entry.folder_name))
                hits.append(g);
        const qsizetype lines = view_lines(hits);
        if (best_lines < 0 || std::abs(lines - target) < std::abs(best_lines - target)) {
            best = chosen;
            best_lines = lines;
        }
    }
    return best;
}

void print(const char* what, qsizetype lines, const Figures& f)
{
    std::printf("  %-32s %6lld lines: longest GUI stall %7.1f ms (%6.1f ms on the CPU); "
                "shown after %7.1f ms, quiet after %7.1f ms\n",
                what, qlonglong(lines), f.stall_ms, f.stall_cpu_ms, f.shown_ms, f.settled_ms);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(3, u"Charakter"_s);
    const std::optional<SearchMode> search_mode = search_mode_from(mode);
    if (args.size() < 2 || !search_mode) {
        std::fputs("usage: bench_gui_stall LOG_FOLDER [TERM [MODE]]\n", stderr);
        return 2;
    }
    const QString folder = args[1];
    const QString term = args.value(2, u"Brom"_s);

    QTemporaryDir home;
    const AppEnvironment env = bench_environment(home, folder);
    MainWindow w(env);
    w.show();
    w.load_path(folder);
    if (w.all_entries_for_tests().isEmpty()) {
        std::fputs("bench_gui_stall: no chat logs in the folder\n", stderr);
        return 1;
    }
    for (QRadioButton* b : mode_buttons(w))
        b->setChecked(b->property("mode").toString() == mode);
    for (QRadioButton* b : refine_mode_buttons(w))
        b->setChecked(b->property("mode").toString() == mode);

    QStringList folder_names;
    for (int i = 0; i < folder_list(w)->count(); ++i)
        folder_names.append(folder_list(w)->item(i)->text());
    const ScanResult everything =
        scan_entries(w.all_entries_for_tests(), term, *search_mode, OsConventions::host());

    Heartbeat hb;
    const auto settled = [&w] {
        return w.is_settled();
    };
    std::printf("bench_gui_stall: %lld chat logs, term \"%s\" in mode %s\n",
                qlonglong(w.all_entries_for_tests().size()), qPrintable(term), qPrintable(mode));

    for (const qsizetype target : {10000, 50000}) {
        const QStringList chosen = folders_for(everything.hits, folder_names, target);
        for (int i = 0; i < folder_list(w)->count(); ++i)
            folder_list(w)->item(i)->setSelected(chosen.contains(folder_list(w)->item(i)->text()));
        search_input(w)->setText(term);
        if (!spam_btn(w)->isChecked())
            spam_btn(w)->click();

        std::printf("about %lld shown lines (%lld folders):\n", qlonglong(target),
                    qlonglong(chosen.size()));
        Figures f = measure(
            hb, [&] { btn_search(w)->click(); }, settled);
        const qsizetype lines = view_lines(w.session_for_tests().hits());
        print("search, scan included", lines, f);
        f = measure(
            hb, [&] { spam_btn(w)->click(); }, settled);
        print("spam toggle: Dialog lines shown", lines, f);
        f = measure(
            hb, [&] { spam_btn(w)->click(); }, settled);
        print("spam toggle: Dialog lines folded", lines, f);
        refine_input(w)->setText(term);
        f = measure(
            hb, [&] { btn_refine(w)->click(); }, settled);
        print("refinement, scan included", lines, f);
        f = measure(
            hb,
            [&] {
                const QLayout* history =
                    search_panel(w)->findChild<QWidget*>(u"history"_s)->layout();
                qobject_cast<QPushButton*>(history->itemAt(0)->widget())->click();
            },
            settled);
        print("restore from the history", lines, f);

        // For comparison: the same lines rendered and set on the GUI thread.
        // The leading groups of some 50,000 lines, as much as a text view was given.
        HitGroups leading;
        for (qsizetype n = 0; const HitGroup& group : w.session_for_tests().hits()) {
            if (n >= 50000)
                break;
            leading.append(group);
            n += group.show_indices.size();
        }
        QTextEdit plain;
        plain.resize(1000, 700);
        plain.show();
        bool set = false;
        f = measure(
            hb,
            [&] {
                plain.setHtml(render_hits_html(leading, true, OsConventions::host()));
                set = true;
            },
            [&] { return set; });
        print("(comparison) render + setHtml", lines, f);
    }

    QString largest;
    for (const LogEntry& e : std::as_const(w.all_entries_for_tests()))
        if (largest.isEmpty() || QFileInfo(e.path).size() > QFileInfo(largest).size())
            largest = e.path;
    std::printf("log viewer, %.1f MB log:\n", QFileInfo(largest).size() / 1e6);
    std::unique_ptr<LogViewerDialog> viewer;
    const auto viewer_shown = [&] {
        return viewer->idle_for_tests();
    };
    Figures f = measure(
        hb,
        [&] {
            viewer = std::make_unique<LogViewerDialog>(largest, &w, env.os);
            viewer->show();
        },
        viewer_shown);
    print("opening, reading included", viewer->parsed_log_for_tests().size(), f);
    // From the middle of the log on, so that keeping the top line in place is measured too.
    const auto viewer_idle = [&] {
        return viewer->idle_for_tests();
    };
    const auto top_line = [&] {
        const LineRows* rows = view(*viewer)->rows();
        return rows ? rows->row(view(*viewer)->top_row()).text.left(60) : QString();
    };
    view(*viewer)->verticalScrollBar()->setValue(view(*viewer)->verticalScrollBar()->maximum() / 2);
    std::printf("  top line before: %s\n", qPrintable(top_line()));
    f = measure(
        hb, [&] { viewer->findChild<QPushButton*>(u"spam_toggle"_s)->click(); }, viewer_idle);
    print("spam toggle: Dialog lines shown", viewer->parsed_log_for_tests().size(), f);
    std::printf("  top line after:  %s\n", qPrintable(top_line()));
    qsizetype released = -1;
    for (qsizetype i = viewer->parsed_log_for_tests().size() / 2;
         i < viewer->parsed_log_for_tests().size(); ++i) {
        if (viewer->spam_set_for_tests().contains(i)) {
            released = i;
            break;
        }
    }
    if (released >= 0) {
        f = measure(
            hb,
            [&] {
                // As the entry of the line's context menu releases it.
                QMenu menu;
                viewer->fill_context_menu_for_tests(&menu, u"spam:%1"_s.arg(released));
                menu.actions().at(0)->trigger();
            },
            viewer_idle);
        print("release of a Dialog line", viewer->parsed_log_for_tests().size(), f);
        std::printf("  top line after:  %s\n", qPrintable(top_line()));
    }
    f = measure(
        hb, [&] { viewer->findChild<QPushButton*>(u"spam_toggle"_s)->click(); }, viewer_idle);
    print("spam toggle: Dialog lines folded", viewer->parsed_log_for_tests().size(), f);
    std::printf("  top line after:  %s\n", qPrintable(top_line()));
    viewer.reset();

    // The export of every log with hits of the search, behind its progress dialog. The prompt is
    // accepted and the result box closed as soon as they are up.
    for (int i = 0; i < folder_list(w)->count(); ++i)
        folder_list(w)->item(i)->setSelected(false);
    search_input(w)->setText(term);
    Figures searched = measure(
        hb, [&] { btn_search(w)->click(); }, settled);
    print("search over every folder", view_lines(w.session_for_tests().hits()), searched);
    qint64 exported_bytes = 0;
    for (const HitGroup& g : std::as_const(w.session_for_tests().hits()))
        exported_bytes += QFileInfo(g.entry.path).size();
    QString box_text;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (auto* prompt = qobject_cast<QInputDialog*>(m)) {
            prompt->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
            box_text = box->text();
            box->accept();
        }
    });
    answer.start(20);
    bool exported = false;
    f = measure(
        hb,
        [&] {
            btn_export(w)->click();
            exported = true;
        },
        // The export ends once its result box has been answered.
        [&] { return exported && !w.exporting_for_tests() && !box_text.isEmpty(); });
    answer.stop();
    std::printf("export of %lld logs with hits, %.1f MB (%s):\n",
                qlonglong(w.session_for_tests().hits().size()), exported_bytes / 1e6,
                qPrintable(box_text.section(u'\n', 0, 0)));
    print("export, dialogs answered within 20 ms", w.session_for_tests().hits().size(), f);

    // The archive over the copies just written.
    std::printf("archive of the copies:\n");
    std::unique_ptr<ArchivDialog> archive;
    const auto archive_idle = [&] {
        return archive->is_idle_for_tests();
    };
    f = measure(
        hb,
        [&] {
            archive = std::make_unique<ArchivDialog>(QStringList{folder}, &w,
                                                     home.filePath(u"archiv_index.json"_s), env.os);
            archive->show();
        },
        archive_idle);
    print("opening, saved index loaded", archive->archiv_data_for_tests().entry_count(), f);
    f = measure(
        hb, [&] { btn_build(*archive)->click(); }, archive_idle);
    print("build", archive->archiv_data_for_tests().entry_count(), f);
    mode_buttons(*archive)[2]->setChecked(true);
    search_input(*archive)->setText(term);
    f = measure(
        hb, [&] { btn_search(*archive)->click(); }, archive_idle);
    print("first search (every copy read)", archive->content_cache_for_tests().size(), f);
    btn_reset(*archive)->click();
    QTreeWidgetItem* largest_copy = nullptr;
    qint64 largest_size = -1;
    for (int i = 0; i < tree(*archive)->topLevelItemCount(); ++i) {
        for (int j = 0; j < tree(*archive)->topLevelItem(i)->childCount(); ++j) {
            QTreeWidgetItem* item = tree(*archive)->topLevelItem(i)->child(j);
            const qint64 size = QFileInfo(item->data(0, Qt::UserRole).toString()).size();
            if (size > largest_size) {
                largest_size = size;
                largest_copy = item;
            }
        }
    }
    if (largest_copy) {
        f = measure(
            hb, [&] { Q_EMIT tree(*archive)->itemClicked(largest_copy, 0); }, archive_idle);
        std::printf("  (copy of %.1f MB)\n", largest_size / 1e6);
        print("reading pane, largest copy", 0, f);
    }
    return 0;
}
