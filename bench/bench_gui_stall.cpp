// What the views cost the GUI thread and memory on a large result: the main window searches every
// folder, shows the result, toggles the Dialog lines, refines, restores the first step from the
// history and jumps to the end of the view; the log viewer opens a large chat log, toggles its
// spam and releases a line; then every log with hits is exported, and the archive is built over
// those copies, searched for the first time and one of its largest copies read into the pane.
//   bench_gui_stall LOG_FOLDER [TERM [MODE]] [--viewer-log FILE]
// (defaults: Brom, Charakter, and the folder's largest chat log for the viewer). The export
// writes its copies into LOG_FOLDER/_Bearbeitete_Logs, as the program does.
//
// A timer beats every 5 ms on the GUI thread; a step's stall is the longest gap between two beats
// from the moment the action starts until the GUI thread has been quiet for half a second. Beside
// it stands the GUI thread's own CPU time within that gap: on a machine busy with other work a gap
// can also be time the thread waited for a core. "Shown" is the end of the first paint of the
// view's viewport that draws what the step asked for (the new rows; after Ctrl+End, the last row
// in sight), taken by a timer queued from that paint. A search's result "arrives" when the window
// hides the scan's progress bar, the first thing it does with the scan's result.
//
// The memory of a shown result is the growth of the C library's heap in use (every arena, mapped
// blocks included) while the results view takes a result that the window holds already, from a
// short text to its first screen and a quiet GUI thread, per row; beside it the part the rows'
// table accounts for. The log viewer's memory is the growth of the resident set while it opens,
// at its end and at its peak, against the file's size.

#include "app/mainwindow.h"
#include "app/resultspane.h"
#include "archive/archivdialog.h"
#include "base/allocator.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "guibench.h"
#include "procstatus.h"
#include "support/windowparts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;
using namespace qm::test;
using namespace qm;
using namespace qm::bench;

namespace {

// Bytes the C library's heap has handed out, in every arena and in mapped blocks; -1 where the
// library does not tell.
qint64 heap_in_use()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
#else
    return -1;
#endif
}

// Sets the peak resident memory (VmHWM) back to the current one, where the system allows it.
bool reset_peak_rss()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// When a widget was last painted while `ready` held. The time is taken by a timer the paint
// queues, so that it falls after the paint and the flush of the window's backing store.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* widget, Heartbeat& hb)
        : _hb(hb)
    {
        widget->installEventFilter(this);
    }
    void arm(std::function<bool()> ready)
    {
        _ready = std::move(ready);
        _at = -1;
    }
    bool painted() const { return _at >= 0; }
    qint64 at() const { return _at; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && _ready && _at < 0 && !_queued && _ready()) {
            _queued = true;
            QTimer::singleShot(0, this, [this] {
                _queued = false;
                _at = _hb.now();
            });
        }
        return false;
    }

private:
    Heartbeat& _hb;
    std::function<bool()> _ready;
    qint64 _at = -1;
    bool _queued = false;
};

// When a widget was hidden last since arm().
class HideWatch final : public QObject {
public:
    HideWatch(QWidget* widget, Heartbeat& hb)
        : _hb(hb)
    {
        widget->installEventFilter(this);
    }
    void arm() { _at = -1; }
    qint64 at() const { return _at; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && _at < 0)
            _at = _hb.now();
        return false;
    }

private:
    Heartbeat& _hb;
    qint64 _at = -1;
};

// One figure, its target beside it; a negative value is a step that never got there.
void figure(const char* what, double value, const char* unit, double target,
            const QString& note = {})
{
    const QString goal = u"<= %1 %2"_s.arg(target).arg(QString::fromUtf8(unit));
    const QString shown = value < 0 ? u"never"_s : QString::number(value, 'f', 1);
    std::printf("  %-46s %9s %-5s  target %-12s %-6s  %s\n", what, qPrintable(shown), unit,
                qPrintable(goal), value >= 0 && value <= target ? "" : "MISSED", qPrintable(note));
    std::fflush(stdout);
}

void stall_figure(const Figures& f)
{
    figure("longest GUI-thread stall", f.stall_ms, "ms", 50,
           u"(%1 ms of it on the CPU; quiet after %2 ms)"_s.arg(f.stall_cpu_ms, 0, 'f', 1)
               .arg(f.settled_ms, 0, 'f', 0));
}

// Milliseconds between two times of Heartbeat::now(); -1 when either never came.
double ms_between(qint64 from, qint64 to)
{
    return from < 0 || to < 0 ? -1 : (to - from) / 1e6;
}

// The other steps, as the stall probe alone sees them.
void print(const char* what, qsizetype lines, const Figures& f)
{
    std::printf("  %-32s %6lld lines: longest GUI stall %7.1f ms (%6.1f ms on the CPU); "
                "shown after %7.1f ms, quiet after %7.1f ms\n",
                what, qlonglong(lines), f.stall_ms, f.stall_cpu_ms, f.shown_ms, f.settled_ms);
    std::fflush(stdout);
}

// Whether the view's last row stands in the viewport.
bool last_row_in_sight(LineView& v)
{
    const LineRows* rows = v.rows();
    return rows && rows->size() > 0 &&
           v.position_at(QPoint(1, v.viewport()->height() - 1)).row == rows->size() - 1;
}

qsizetype rows_of(const LineView& v)
{
    return v.rows() ? v.rows()->size() : 0;
}

// How long a step may take to show before the benchmark goes on without it.
constexpr qint64 STEP_TIMEOUT_MS = 60000;

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString viewer_log;
    bool usage = false;
    if (const qsizetype at = args.indexOf(u"--viewer-log"_s); at >= 0) {
        usage = at + 1 >= args.size();
        viewer_log = args.value(at + 1);
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    const QString mode = args.value(3, u"Charakter"_s);
    const std::optional<SearchMode> search_mode = search_mode_from(mode);
    if (usage || args.size() < 2 || args.size() > 4 || !search_mode) {
        std::fputs("usage: bench_gui_stall LOG_FOLDER [TERM [MODE]] [--viewer-log FILE]\n", stderr);
        return 2;
    }
    const QString folder = args[1];
    const QString term = args.value(2, u"Brom"_s);

    QTemporaryDir home;
    const AppEnvironment env = bench_environment(home, folder);
    MainWindow w(env);
    w.resize(1400, 900);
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

    Heartbeat hb;
    const auto settled = [&w] {
        return w.is_settled();
    };
    std::printf("bench_gui_stall: %lld chat logs, term \"%s\" in mode %s\n",
                qlonglong(w.all_entries_for_tests().size()), qPrintable(term), qPrintable(mode));

    // ---- The results view, on the search over every folder ----------------------------------
    LineView& results = *results_view(w);
    PaintWatch painted(results.viewport(), hb);
    HideWatch arrived(scan_progress(w), hb);
    // A step of the window: `action`, until the view has painted what `ready` asks for and the
    // window has settled, or a minute has gone; then until the GUI thread is quiet.
    const auto window_step = [&](const std::function<void()>& action, std::function<bool()> ready) {
        painted.arm(std::move(ready));
        arrived.arm();
        QElapsedTimer waited;
        waited.start();
        return measure(hb, action, [&] {
            return (painted.painted() && w.is_settled()) || waited.elapsed() > STEP_TIMEOUT_MS;
        });
    };
    // The rows of a result that the pane shows after this call: it says when it shows a new
    // request, and a text in between has no rows.
    qsizetype shown_count = 0;
    QObject::connect(results_pane(w), &ResultsPane::shown, [&shown_count] { ++shown_count; });
    const auto new_rows = [&results, &shown_count] {
        return [&results, &shown_count, before = shown_count] {
            return shown_count > before && rows_of(results) > 0;
        };
    };
    const auto search_figures = [&](const char* step, const Figures& f) {
        std::printf("%s: %lld rows, the result arrived %.1f ms after the click\n", step,
                    qlonglong(rows_of(results)), ms_between(f.started, arrived.at()));
        figure("view shown after the result arrived", ms_between(arrived.at(), painted.at()), "ms",
               300);
        stall_figure(f);
    };
    const auto shown_figures = [&](const char* step, const Figures& f, double target) {
        std::printf("%s: %lld rows\n", step, qlonglong(rows_of(results)));
        figure("shown after the action", ms_between(f.started, painted.at()), "ms", target);
        stall_figure(f);
    };

    for (int i = 0; i < folder_list(w)->count(); ++i)
        folder_list(w)->item(i)->setSelected(false);
    search_input(w)->setText(term);
    if (!spam_btn(w)->isChecked())
        spam_btn(w)->click();
    Figures f = window_step([&] { btn_search(w)->click(); }, new_rows());
    search_figures("search over every folder", f);

    // The memory of the shown result: the same result, held by the window already, shown by a
    // results pane of its own that showed nothing before.
    {
        const HitGroups hits = w.session_for_tests().hits();
        ResultsPane pane(env.os);
        pane.resize(results_pane(w)->size());
        pane.show();
        LineView& v = *named<LineView>(&pane, u"results_view"_s);
        PaintWatch pane_painted(v.viewport(), hb);
        wait_until_quiet(hb);
        give_back_free_memory();
        const qint64 heap_before = heap_in_use();
        const qint64 rss_before = status_kib("VmRSS");
        pane_painted.arm([&v] { return rows_of(v) > 0; });
        measure(
            hb, [&] { pane.show_hits(hits, spam_btn(w)->isChecked(), term); },
            [&] { return pane_painted.painted() && !pane.pending(); });
        give_back_free_memory();
        const qint64 heap_grown = heap_in_use() - heap_before;
        const qint64 rss_grown = status_kib("VmRSS") - rss_before;
        const qsizetype rows = rows_of(v);
        const auto* table = dynamic_cast<const ResultsRows*>(v.rows());
        std::printf("memory of the shown result beyond the result: %lld rows\n", qlonglong(rows));
        if (heap_before >= 0 && rows > 0)
            figure("heap grown per row", double(heap_grown) / rows, "bytes", 100,
                   u"(%1 MB in all; the rows' table %2 bytes per row; resident set grown %3 MiB)"_s
                       .arg(heap_grown / 1e6, 0, 'f', 1)
                       .arg(table ? double(table->memory_bytes()) / rows : -1.0, 0, 'f', 1)
                       .arg(rss_grown / 1024.0, 0, 'f', 1));
    }

    f = window_step([&] { spam_btn(w)->click(); }, new_rows());
    shown_figures("spam toggle: Dialog lines shown", f, 200);
    f = window_step([&] { spam_btn(w)->click(); }, new_rows());
    shown_figures("spam toggle: Dialog lines folded", f, 200);
    refine_input(w)->setText(term);
    f = window_step([&] { btn_refine(w)->click(); }, new_rows());
    search_figures("refinement by the same term", f);
    f = window_step(
        [&] {
            const QLayout* history = search_panel(w)->findChild<QWidget*>(u"history"_s)->layout();
            qobject_cast<QPushButton*>(history->itemAt(0)->widget())->click();
        },
        new_rows());
    shown_figures("restore of the first step from the history", f, 200);
    f = window_step(
        [&] {
            results.setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(&results, &press);
        },
        [&results] { return last_row_in_sight(results); });
    shown_figures("Ctrl+End: the last row drawn", f, 50);

    // ---- The log viewer ------------------------------------------------------------------------
    if (viewer_log.isEmpty()) {
        for (const LogEntry& e : std::as_const(w.all_entries_for_tests()))
            if (viewer_log.isEmpty() || QFileInfo(e.path).size() > QFileInfo(viewer_log).size())
                viewer_log = e.path;
    }
    const qint64 log_size = QFileInfo(viewer_log).size();
    std::unique_ptr<LogViewerDialog> viewer;
    std::unique_ptr<PaintWatch> viewer_painted;
    give_back_free_memory();
    wait_until_quiet(hb);
    const qint64 rss_before = status_kib("VmRSS");
    const bool peak_reset = reset_peak_rss();
    f = measure(
        hb,
        [&] {
            viewer = std::make_unique<LogViewerDialog>(viewer_log, &w, env.os);
            LineView& v = *view(*viewer);
            viewer_painted = std::make_unique<PaintWatch>(v.viewport(), hb);
            viewer_painted->arm([&v] { return rows_of(v) > 0; });
            viewer->show();
        },
        [&] { return viewer_painted->painted() && viewer->idle_for_tests(); });
    const qint64 rss_grown = status_kib("VmRSS") - rss_before;
    const qint64 peak_grown = status_kib("VmHWM") - rss_before;
    std::printf("log viewer, %.1f MB log (%lld lines, %lld rows): opening\n", log_size / 1e6,
                qlonglong(viewer->parsed_log_for_tests().size()),
                qlonglong(rows_of(*view(*viewer))));
    figure("first screen after the opening", ms_between(f.started, viewer_painted->at()), "ms",
           300);
    stall_figure(f);
    if (rss_before >= 0 && log_size > 0) {
        figure("resident memory grown, against the file", rss_grown * 1024.0 / log_size, "x", 3,
               u"(%1 MiB)"_s.arg(rss_grown / 1024.0, 0, 'f', 1));
        if (peak_reset)
            figure("its peak while opening, against the file", peak_grown * 1024.0 / log_size, "x",
                   3, u"(%1 MiB)"_s.arg(peak_grown / 1024.0, 0, 'f', 1));
    }
    viewer_painted.reset();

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
    print("search over every folder", rows_of(results), searched);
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
