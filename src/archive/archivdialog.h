#pragma once

// The archive dialog: the text copies in the edited-logs folders of the known log folders,
// grouped by character in a tree, searched and refined as whole copies, read in a pane on the
// right, and renamed in their description. Loading the saved index, the build, the filtering of
// a search or refinement and the reading of a copy run on workers, so the dialog keeps
// repainting over a large archive; the latest request wins, as in the main window.

#include "archive/archivdata.h"
#include "archive/archivsearch.h"
#include "base/osconventions.h"
#include "base/work.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qm {

class LineView;
class SearchPanel;

// Its widgets are its own. Tests find them by object name: "archiv_tree", "archiv_view", the
// info line "hint", the search panel's names; the build button is the "primary" button outside
// the search panel, whose search button shares its look.
class ArchivDialog final : public QDialog {
    Q_OBJECT

public:
    // `index_file` is where the archive index lives; empty for "archiv_index.json" beside the
    // executable.
    ArchivDialog(const QStringList& all_paths, QWidget* parent, const QString& index_file,
                 const OsConventions& os);
    // Drops the job still running; it stops at its next step and its result is not taken.
    ~ArchivDialog() override;

    // "archiv_index.json" in the folder of the executable.
    static QString default_archiv_index_path();

    const ArchivData& archiv_data_for_tests() const noexcept { return _archiv_data; }
    const ArchivSearch& search_for_tests() const noexcept { return _search; }
    const ContentCache& content_cache_for_tests() const noexcept { return _content_cache; }

    // What runs on a worker now. A new request drops the one running.
    enum class Work { None, Load, Build, Search, Refine };
    Work working() const noexcept { return _work; }
    // No job runs and the reading pane shows the copy asked for last.
    bool is_idle_for_tests() const;

Q_SIGNALS:
    // The result of the latest job has been taken, or the job was dropped without a successor:
    // the dialog is idle.
    void idle();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_ui();
    // The tree's context menu for the item under `pos` (viewport coordinates) and the current
    // selection, not yet shown; the caller owns it.
    QMenu* _make_tree_menu(const QPoint& pos);
    QString _archiv_index_path() const { return _index_file; }
    void _try_load_saved();
    void _build_archiv();
    void _rebuild_tree(const ArchivData& data);
    // The days chosen beside the search, and the archive narrowed to them.
    DaySpan _day_span() const;
    ArchivData _shown_archive() const;
    // The tree shows the archive of the days chosen; the status says when they hold no copy.
    void _show_archive();
    // Without a search the tree shows the archive of the days chosen; with one, the result of
    // its step, whose days stay as they were.
    void _on_day_span_changed();
    void _enable_search(bool on);
    void _archiv_tree_menu(const QPoint& pos);
    void _archiv_view_menu(const QPoint& pos);
    void _rename_entry(const QList<QTreeWidgetItem*>& items);
    SearchMode _mode() const;
    SearchMode _refine_mode() const;
    void _do_search();
    void _do_refine();
    void _reset_search();
    void _rebuild_history_buttons();
    void _restore(qsizetype idx);
    void _on_click(QTreeWidgetItem* item, int col);
    void _enable_refine(bool on);
    // Writes the index with `built` as its time; returns the failure's message text, if any.
    QString _save_index(const QString& built);
    void _show_errors(const QStringList& messages);

    // Runs `job` on a worker and hands its result to `take` on the GUI thread, unless another
    // job has been started or the running one dropped in the meantime.
    template <typename Result>
    void _start_work(Work kind, std::function<Result(WorkProgress&)> job,
                     std::function<void(Result)> take);
    // Drops the running job, if any, and restores the controls.
    void _drop_work();
    void _end_work();
    // The controls as the state of the search asks, less what the running job must keep
    // closed.
    void _apply_control_states();
    void _show_progress(qsizetype done, qsizetype total);
    void _take_build(ArchivBuild build, const QString& built, const QString& index_error);
    void _start_filter(const FilterRequest& request, const QString& typed);
    void _take_filter(const FilterRequest& request, const QString& typed, FilterResult result,
                      ContentCache cache);
    bool _filtering() const noexcept { return _work == Work::Search || _work == Work::Refine; }
    QPushButton* _btn_build = nullptr;
    QLabel* _lbl_info = nullptr;
    SearchPanel* _search_panel = nullptr;
    QTreeWidget* _tree = nullptr;
    LineView* _view = nullptr;
    WorkRunner* _pane_runner = nullptr;  // reads the copy the pane shows
    QStringList _all_paths;
    ArchivData _archiv_data;
    ArchivSearch _search;  // the history and the pool of the next refinement
    ContentCache _content_cache;
    QString _index_file;
    OsConventions _os;

    Work _work = Work::None;
    WorkRunner* _runner = nullptr;  // runs the job of the latest request
    QString _info_text;             // what lbl_info shows when no job runs
    bool _search_on = false;
    bool _refine_on = false;
};

}  // namespace qm
