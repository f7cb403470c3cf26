#pragma once

#include "app/appenvironment.h"
#include "archive/charlist.h"
#include "archive/export.h"
#include "display/resultsrender.h"
#include "display/theme.h"
#include "logs/logentry.h"
#include "search/hitgroup.h"
#include "search/searchmode.h"
#include "search/searchsession.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QTimer;

namespace qm {

class CharlistFlow;
class LeftPanel;
class PathRow;
class ResultsPane;
class SearchPanel;
class WorkRunner;

// The path row above, the left panel (folders, search, buttons) and the results pane are the
// window's parts; their widgets are theirs. Tests find them by object name ("path_row",
// "left_panel", "right_panel" and the names the parts give their widgets).
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const AppEnvironment& env = AppEnvironment::from_system(),
                        QWidget* parent = nullptr);
    // Cancels the scans and the character list still running and waits for them.
    ~MainWindow() override;

    const QString DEFAULT_LOG_PATH;

    // The loaded log folder: null until a folder is loaded; native separators.
    const QString& base_path() const noexcept { return _base_path; }
    // The search, its refinements and their history; what the view and the file list show.
    const SearchSession& session_for_tests() const noexcept { return _session; }
    // No scan is running and the view shows the latest request.
    bool is_settled() const;
    // The view's latest request is still being built.
    bool view_pending_for_tests() const;

    // What loading a folder that cannot be listed does: at the start the load ends there and
    // the start fails; afterwards the folder is loaded and remembered all the same, and the
    // status line says that it cannot be read.
    enum class Unreadable { EndLoad, TellAndGoOn };
    // Loads the log folder at `path` and remembers it unless it is the standard folder or
    // remembered already. Nothing happens when nothing exists at `path`. The one way a folder
    // is loaded by its path: the start and the path row's buttons go through it. Returns why
    // the folder could not be listed, naming its whole path.
    std::optional<QString> load_path(const QString& path,
                                     Unreadable unreadable = Unreadable::TellAndGoOn);

    // The character folders and the logs of the loaded folder, as the last index found them.
    const QStringList& char_folders_for_tests() const noexcept { return _char_folders; }
    const LogEntries& all_entries_for_tests() const noexcept { return _all_entries; }

    // The character list is being built.
    bool charlist_running_for_tests() const;
    // An export is running behind its progress dialog.
    bool exporting_for_tests() const;

Q_SIGNALS:
    // The window has become settled (see is_settled()).
    void settled();
    // Emitted on the GUI thread just before an export's worker starts: a receiver connected
    // directly may still set the progress's `on_step`, which runs on the worker.
    void export_starting(qm::WorkProgress* progress);
    // The same for a scan's worker.
    void scan_starting(qm::WorkProgress* progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape stops a running scan, when no part of the window took it for its own use first.
    void keyPressEvent(QKeyEvent* event) override;
    // An export still running is cancelled: it ends after the log being written, without
    // its result box.
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();

    // The path row's buttons.
    void _browse_path();
    void _add_path();
    void _delete_path();
    // Replaces the folder list, _char_folders and _all_entries by the index of `base`; lists
    // handed out before stay as they were. Returns why `base` could not be listed.
    std::optional<QString> _index(const QString& base);
    // Says in the status line that `base` cannot be read.
    void _tell_unreadable(const QString& base);
    // The pool when one is given; else the entries of the selected folders, or all entries
    // when none is selected.
    LogEntries _selected_entries(const std::optional<LogEntries>& pool = std::nullopt) const;

    // The search: a new search, a refinement within the logs of the last step, and the
    // history of steps. The latest scan wins: starting one cancels the one still running,
    // whose result is then dropped.
    void _start_scan(const SearchSession::Scan& scan);
    void _on_scan_done(quint64 id, const qm::HitGroups& hits, const qm::LogEntries& files,
                       qsizetype too_large);
    void _restore_history(qsizetype idx);
    // Stops the running scan: the window shows what it showed before the scan began, and the
    // status says that the search was stopped.
    void _stop_search();
    SearchMode _mode() const;
    SearchMode _refine_mode() const;

    // The character list's worker, its progress and its dialog.
    std::unique_ptr<CharlistFlow> _charlist;
    // Runs the export behind its progress dialog; one at a time.
    WorkRunner* _export_runner = nullptr;
    // A backup of the settings file made or a failure to write it, told in the status line.
    void _show_settings_status(const QString& status);

    // Operations of the buttons whose behaviour comes with the search, export, archive and
    // character list.
    void _do_search();
    void _reset();
    void _do_refine();
    void _toggle_spam();
    // The term of the step shown, whose places the results view marks in the hit lines.
    QString _shown_term() const;
    void _do_export();
    void _do_charlist();
    void _do_archiv();
    // Opens the play history of the selected character folders (all when none is selected)
    // beside the window; one at a time, the one open before is closed.
    void _do_history();
    QPointer<QDialog> _history_dialog;
    // Opens the live window on the newest chat log of the selected character folders (all
    // when none is selected), or of `folder` alone; one at a time, the one open before is
    // closed. The watched words the player set there are remembered in the settings file.
    void _do_live(const QString& folder = {});
    QPointer<QDialog> _live_window;
    std::optional<QStringList> _live_words;

    AppEnvironment _env;
    QString _base_path;
    QStringList _char_folders;
    QStringList _char_names;  // as the folder list shows them, in the order of _char_folders
    LogEntries _all_entries;
    // The parts of the window.
    PathRow* _path_row = nullptr;
    LeftPanel* _left_panel = nullptr;
    SearchPanel* _search_panel = nullptr;  // the left panel's
    ResultsPane* _results_pane = nullptr;
    bool _closed = false;          // the window was closed; a running flow ends without its box
    ScaledBackground _background;  // null when the picture cannot be decoded
    QString _index_failure;        // the status text of the last failed index, until the next one

    // What changes with the view's next content: the status, the history buttons and the file
    // list (each when given) show in the same turn of the event loop as the view, so that the
    // window never shows parts of two steps. A view asked for meanwhile (the spam toggle) is
    // the one the step waits for.
    struct PendingStep {
        QString status;
        std::optional<QStringList> history;
        std::optional<LogEntries> files;
    };
    std::optional<PendingStep> _pending_step;
    QString _step_status;  // the status of the step shown, without a note
    void _on_results_shown(qsizetype changed);
    void _take_step();
    void _show_step();
    // Emits settled() when the window has become settled.
    void _check_settled();
    WorkRunner* _scan_runner = nullptr;  // runs the scan started last until its result is in
    SearchSession _session;
};

}  // namespace qm
