#include "app/mainwindow.h"

#include "app/charlistflow.h"
#include "app/config.h"
#include "app/leftpanel.h"
#include "app/pathrow.h"
#include "app/resultspane.h"
#include "archive/archivdialog.h"
#include "archive/export.h"
#include "archive/exportflow.h"
#include "base/allocator.h"
#include "base/charclass.h"
#include "display/livewindow.h"
#include "display/playhistoryview.h"
#include "display/resultsrender.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/logindex.h"
#include "search/scanengine.h"

#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The view stands over the window's picture: its texts are shades light enough to read on the
// picture's lightest patches, the grey of the context lines and the green of the start hint.
const QString SCANNING_HTML = u"<div style=\"color:#b0bac9;padding:24px;\">Scanne...</div>"_s;
const QString NO_HITS_HTML = u"<div style=\"color:#b0bac9;padding:24px;\">Keine Treffer.</div>"_s;
const QString RESET_HTML =
    u"<div style=\"color:#9fc58b;padding:32px;\">Neue Suche starten.</div>"_s;

}  // namespace

MainWindow::MainWindow(const AppEnvironment& env, QWidget* parent)
    : QMainWindow(parent)
    , DEFAULT_LOG_PATH(env.default_log_path)
    , _env(env)
{
    setWindowTitle(u"Quillmoor"_s);
    resize(1280, 820);
    _background = ScaledBackground(load_background());
    setWindowIcon(load_icon());
    _build_ui();
    setStyleSheet(STYLE);
    _live_words = live_words(load_config(_env.config_file));
}

MainWindow::~MainWindow()
{
    // The runners of the scan and the character list stop their jobs and wait for them as they
    // go: after the file each is reading.
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    if (!_background.isNull()) {
        QPainter painter(this);
        _background.paint(painter, size());
    }
    QMainWindow::paintEvent(event);
}

void MainWindow::_build_ui()
{
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    _path_row = new PathRow(_env.config_file, DEFAULT_LOG_PATH, _env.os);
    _path_row->setObjectName(u"path_row"_s);
    connect(_path_row, &PathRow::path_clicked, this,
            [this](const QString& path) { load_path(path); });
    connect(_path_row, &PathRow::add_clicked, this, &MainWindow::_add_path);
    connect(_path_row, &PathRow::browse_clicked, this, &MainWindow::_browse_path);
    connect(_path_row, &PathRow::delete_clicked, this, &MainWindow::_delete_path);
    root->addWidget(_path_row);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(2);
    root->addWidget(splitter, 1);

    _left_panel = new LeftPanel;
    _search_panel = _left_panel->search_panel();
    connect(_search_panel, &SearchPanel::search_requested, this, &MainWindow::_do_search);
    connect(_search_panel, &SearchPanel::reset_requested, this, &MainWindow::_reset);
    connect(_search_panel, &SearchPanel::refine_requested, this, &MainWindow::_do_refine);
    connect(_search_panel, &SearchPanel::history_chosen, this, &MainWindow::_restore_history);
    connect(_left_panel, &LeftPanel::export_clicked, this, &MainWindow::_do_export);
    connect(_left_panel, &LeftPanel::charlist_clicked, this, &MainWindow::_do_charlist);
    connect(_left_panel, &LeftPanel::archiv_clicked, this, &MainWindow::_do_archiv);
    connect(_left_panel, &LeftPanel::history_clicked, this, &MainWindow::_do_history);
    connect(_left_panel, &LeftPanel::spam_clicked, this, &MainWindow::_toggle_spam);
    connect(_left_panel, &LeftPanel::live_clicked, this, &MainWindow::_do_live);
    auto* live_shortcut = new QShortcut(QKeySequence(u"Ctrl+L"_s), this);
    connect(live_shortcut, &QShortcut::activated, this, [this] { _do_live(); });
    // The scan only counts its files; the bar looks at the count a few times a second, so
    // the scan pays nothing for it. The scan fills a pool of its own, so it has a thread.
    _scan_runner = new WorkRunner(this, WorkRunner::Place::OwnThread);
    connect(_scan_runner, &WorkRunner::progressed, this,
            [this](qsizetype done, qsizetype) { _left_panel->show_progress(done); });
    connect(
        _scan_runner, &WorkRunner::starting, this,
        [this](WorkProgress* progress) { Q_EMIT scan_starting(progress); }, Qt::DirectConnection);
    connect(_left_panel, &LeftPanel::cancel_scan_clicked, this, &MainWindow::_stop_search);
    // One export at a time, behind its progress dialog; it fills a pool of its own.
    _export_runner = new WorkRunner(this, WorkRunner::Place::OwnThread, EXPORT_PROGRESS_MS);
    connect(
        _export_runner, &WorkRunner::starting, this,
        [this](WorkProgress* progress) { Q_EMIT export_starting(progress); }, Qt::DirectConnection);
    _charlist =
        std::make_unique<CharlistFlow>(this, _left_panel, _env.os, [this] { return _base_path; });

    _results_pane = new ResultsPane(_env.os);
    connect(_results_pane, &ResultsPane::shown, this, &MainWindow::_on_results_shown);

    splitter->addWidget(_left_panel);
    splitter->addWidget(_results_pane);
    splitter->setSizes({250, 1030});

    setCentralWidget(central);
}

// ---- Log folder row --------------------------------------------------------------------------

std::optional<QString> MainWindow::load_path(const QString& path, Unreadable unreadable)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    _base_path = _env.os.native_path(path);
    _path_row->show_loaded(_base_path);
    std::optional<QString> failure = _index(_base_path);
    if (failure) {
        if (unreadable == Unreadable::EndLoad)
            return failure;
        _tell_unreadable(_base_path);
    }
    _show_settings_status(_path_row->remember(path));
    // Whether the folder was new, remembered already or the standard folder, the row now
    // shows the one that searches run over.
    _path_row->check_path(path);
    return failure;
}

void MainWindow::_show_settings_status(const QString& status)
{
    if (!status.isEmpty())
        _search_panel->set_status(status);
}

void MainWindow::_browse_path()
{
    const QString path = _env.choose_folder(this, u"Ordner wählen"_s);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    _path_row->uncheck_all();
    _base_path = _env.os.native_path(path);
    _path_row->show_loaded(_base_path);
    if (_index(_base_path))
        _tell_unreadable(_base_path);
}

void MainWindow::_add_path()
{
    const QString path = _env.choose_folder(this, u"Neuen Pfad hinzufügen"_s);
    if (!path.isEmpty() && path != DEFAULT_LOG_PATH)
        load_path(path);
}

void MainWindow::_delete_path()
{
    const QString path = _path_row->checked_path();
    if (path.isEmpty() || path == DEFAULT_LOG_PATH)
        return;
    _show_settings_status(_path_row->forget(path));
    load_path(DEFAULT_LOG_PATH);
}

// ---- Folder index ----------------------------------------------------------------------------

std::optional<QString> MainWindow::_index(const QString& base)
{
    _left_panel->set_folders({});
    _char_folders = QStringList();
    _char_names = QStringList();
    _all_entries = LogEntries();

    LogIndex index = build_log_index(base, _env.os);
    if (!index.listed)
        return u"Ordner kann nicht gelesen werden: "_s + base;
    // A failure shown before is stale once a folder could be read; any other status text,
    // such as that of a search, stays.
    if (!_index_failure.isNull() && _search_panel->status() == _index_failure)
        _search_panel->set_status({});
    _index_failure.clear();
    // Names the program cannot open are told, not silently left out; the note goes stale with
    // the next index like a failure.
    if (const QString skipped = skipped_names_text(index.skipped); !skipped.isEmpty()) {
        _index_failure = skipped;
        _search_panel->set_status(skipped);
    }

    QStringList folders;
    QStringList names;
    for (const CharacterFolder& folder : std::as_const(index.folders)) {
        folders.append(folder.path);
        names.append(folder.name);
    }
    _left_panel->set_folders(names);
    _char_folders = std::move(folders);
    _char_names = std::move(names);
    _all_entries = std::move(index.entries);
    return std::nullopt;
}

void MainWindow::_tell_unreadable(const QString& base)
{
    const QString shown =
        u"Ordner kann nicht gelesen werden: "_s + elide_middle(base, PATH_LABEL_CHARS);
    _index_failure = shown;
    _search_panel->set_status(shown);
}

LogEntries MainWindow::_selected_entries(const std::optional<LogEntries>& pool) const
{
    return pool ? *pool : entries_of_folders(_all_entries, _left_panel->selected_folders());
}

// ---- Search, refinement and history ---------------------------------------------------------

SearchMode MainWindow::_mode() const
{
    return _search_panel->mode();
}

SearchMode MainWindow::_refine_mode() const
{
    return _search_panel->refine_mode();
}

bool MainWindow::is_settled() const
{
    return !_scan_runner->running() && !_results_pane->pending();
}

bool MainWindow::view_pending_for_tests() const
{
    return _results_pane->pending();
}

void MainWindow::_check_settled()
{
    if (is_settled())
        Q_EMIT settled();
}

void MainWindow::_do_search()
{
    QString refusal;
    const auto scan = _session.search(_search_panel->search_text(), _selected_entries(), _mode(),
                                      &refusal, _search_panel->day_span(QDate::currentDate()));
    if (!scan) {
        if (!refusal.isEmpty())
            _search_panel->set_status(refusal);
        return;
    }
    _search_panel->set_history({});
    _start_scan(*scan);
}

void MainWindow::_do_refine()
{
    if (const auto scan = _session.refine(_search_panel->refine_text(), _refine_mode()))
        _start_scan(*scan);
}

void MainWindow::_start_scan(const SearchSession::Scan& scan)
{
    _search_panel->enable_search_button(false);
    _search_panel->enable_refine(false);
    // A step still waiting for its view is the session's now: its parts show, and its view
    // comes back should this scan be stopped.
    if (_pending_step)
        _take_step();
    _search_panel->set_status(_session.status());
    // What the view showed comes back if the scan is stopped.
    _results_pane->cover_with_text(SCANNING_HTML);

    // Only the scan requested last is shown: starting one cancels the one still running.
    _scan_runner->start(
        [entries = scan.pool, pattern = scan.pattern, mode = scan.mode, os = _env.os](
            WorkProgress& progress) { return scan_entries(entries, pattern, mode, os, &progress); },
        [this, id = scan.id](const ScanResult& result) {
            _on_scan_done(id, result.hits, result.files_with_hits, result.too_large.size());
        });
    _left_panel->start_progress(scan.pool.size());
}

void MainWindow::_on_scan_done(quint64 id, const HitGroups& hits, const LogEntries& files,
                               qsizetype too_large)
{
    _left_panel->end_progress();
    if (!_session.finish(id, hits, files, too_large))
        return;
    _search_panel->enable_search_button(true);
    // The scan's read buffers are free now.
    give_back_free_memory_in_background();

    if (hits.isEmpty()) {
        _left_panel->enable_export(false);
        _search_panel->enable_refine(false);
        _search_panel->enable_refine_input(!_session.refine_pool().isEmpty());
        _pending_step = PendingStep{_session.status(), std::nullopt, LogEntries()};
        _results_pane->show_text(NO_HITS_HTML);
        return;
    }
    _show_step();
}

// What a scan with hits and a restore have in common: status, history, view, file list and
// refinement.
void MainWindow::_show_step()
{
    _pending_step = PendingStep{_session.status(), _session.history_texts(), _session.files()};
    _results_pane->show_hits(_session.hits(), _left_panel->hide_spam(), _shown_term());
    _search_panel->clear_refine_text();
    _left_panel->enable_export(true);
    _search_panel->enable_refine(true);
}

void MainWindow::_take_step()
{
    PendingStep step = *std::exchange(_pending_step, std::nullopt);
    _step_status = step.status;
    _search_panel->set_status(_step_status);
    if (step.history)
        _search_panel->set_history(*step.history);
    if (step.files)
        _results_pane->show_files(*step.files);
}

void MainWindow::_on_results_shown(qsizetype changed)
{
    if (_pending_step)
        _take_step();
    // A log rewritten since the search is left out of the view rather than showing lines
    // that are not the ones found; the status says so. (While a scan runs, the status is
    // the scan's.)
    if (changed > 0 && !_scan_runner->running())
        _search_panel->set_status(
            _step_status + u" – %1 Datei(en) seit der Suche verändert, nicht angezeigt. Bitte neu "
                           "suchen."_s.arg(changed));
    _check_settled();
}

void MainWindow::_restore_history(qsizetype idx)
{
    if (_session.restore(idx))
        _show_step();
}

void MainWindow::_stop_search()
{
    if (!_session.stop())
        return;
    _scan_runner->cancel();
    _left_panel->end_progress();
    _search_panel->enable_search_button(true);
    // The refinement is open again where a step is shown; the export kept its state.
    _search_panel->enable_refine(!_session.refine_pool().isEmpty());
    // The file list stayed, unless a restored step still waits for its view; the view and the
    // history that a search cleared come back.
    _pending_step = PendingStep{_session.status(), _session.history_texts(),
                                _pending_step ? _pending_step->files : std::nullopt};
    if (_results_pane->uncover() || _results_pane->pending())
        return;
    // The view shows the previous step already: the spam toggle showed it again.
    _take_step();
    _check_settled();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        _session.scanning()) {
        _stop_search();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::_reset()
{
    _session.reset();
    _search_panel->set_history({});
    _pending_step.reset();
    _search_panel->set_status({});
    _results_pane->show_text(RESET_HTML);
    _results_pane->clear_files();
    _search_panel->clear_refine_text();
    _search_panel->enable_refine(false);
    _left_panel->enable_export(false);
    // The old view's document goes with the next turn of the event loop; then the memory of
    // the results can go back to the system.
    QTimer::singleShot(200, this, [] { give_back_free_memory_in_background(); });
}

QString MainWindow::_shown_term() const
{
    // The step shown is the history's last: a step gone back to drops the ones after it.
    return _session.history().isEmpty() ? QString() : _session.history().constLast().pattern;
}

void MainWindow::_toggle_spam()
{
    if (!_session.hits().isEmpty())
        _results_pane->show_hits(_session.hits(), _left_panel->hide_spam(), _shown_term());
}

// ---- Operations that the search, export, archive and character list bring ----------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    _closed = true;
    _export_runner->stop_early();
    QMainWindow::closeEvent(event);
}

void MainWindow::_do_export()
{
    if (_session.hits().isEmpty() || _base_path.isNull() || _export_runner->running())
        return;
    _closed = false;
    const ExportSelection selection =
        export_selection(_session.hits(), _results_pane->selected_paths());

    const std::optional<QString> description = ask_export_description(this, selection.label);
    if (!description)
        return;

    // The results may stem from a folder loaded before this one: the copies go into the
    // edited-logs folder of the folder that was searched, never into another folder's. All
    // groups of one result come from the same folder.
    const QString searched =
        selection.logs.isEmpty() ? QString() : selection.logs.front().entry.log_folder;
    run_export(
        *_export_runner, this,
        [logs = selection.logs, base = searched.isEmpty() ? _base_path : searched,
         einschub = trimmed(*description), filter_spam = _left_panel->hide_spam(),
         os = _env.os](WorkProgress& progress) {
            return export_logs(logs, base, einschub, filter_spam, os, &progress);
        },
        [this](const ExportResult& result) {
            // The export's read and write buffers are free now.
            give_back_free_memory();
            if (_closed)
                return;
            show_export_result(this, result);
            _results_pane->clear_file_selection();
        });
}

bool MainWindow::exporting_for_tests() const
{
    return _export_runner->running();
}

bool MainWindow::charlist_running_for_tests() const
{
    return _charlist->running();
}

void MainWindow::_do_charlist()
{
    _charlist->start(_char_folders);
}

void MainWindow::_do_archiv()
{
    if (_base_path.isNull()) {
        QMessageBox::warning(this, u"Fehler"_s, u"Kein Pfad geladen."_s);
        return;
    }
    ArchivDialog dlg(known_log_folders(DEFAULT_LOG_PATH, _path_row->paths(),
                                       recent_paths(load_config(_env.config_file))),
                     this, _env.archiv_index_file, _env.os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

void MainWindow::_do_history()
{
    if (_history_dialog)
        _history_dialog->close();
    auto* dlg = new PlayHistoryDialog(
        entries_of_folders(_all_entries, _left_panel->selected_folders()), _env.os, this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setStyleSheet(STYLE);
    _history_dialog = dlg;
    dlg->show();
}

void MainWindow::_do_live(const QString& folder)
{
    if (_base_path.isEmpty())
        return;
    const QStringList names =
        !folder.isEmpty() ? QStringList{folder} : _left_panel->selected_folders();
    QStringList folders;
    for (qsizetype i = 0; i < _char_names.size(); ++i)
        if (names.isEmpty() || names.contains(_char_names[i]))
            folders.append(_char_folders[i]);
    if (folders.isEmpty()) {
        _search_panel->set_status(u"Keine Charakter-Ordner zum Mitlesen."_s);
        return;
    }
    if (_live_window)
        _live_window->close();
    auto* win = new LiveWindow(folders, _env.os, this);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setStyleSheet(STYLE);
    if (_live_words)
        win->set_watched_words(*_live_words);
    connect(win, &LiveWindow::watched_words_changed, this, [this](const QStringList& words) {
        _live_words = words;
        _show_settings_status(
            config_save_status(save_live_words(_env.config_file, words, _env.os), _env.os));
    });
    _live_window = win;
    win->show();
}

}  // namespace qm
