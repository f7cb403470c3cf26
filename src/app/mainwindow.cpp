#include "app/mainwindow.h"

#include "app/charlistflow.h"
#include "app/config.h"
#include "app/exportflow.h"
#include "app/pathrow.h"
#include "app/resultspane.h"
#include "archive/archivdialog.h"
#include "archive/export.h"
#include "base/allocator.h"
#include "base/charclass.h"
#include "display/resultsrender.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/logindex.h"
#include "search/scanworker.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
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
}

MainWindow::~MainWindow()
{
    _charlist->interrupt();
    // A cancelled scan stops after the file it is reading, so this wait is short.
    for (const QPointer<ScanWorker>& worker : std::as_const(_running_workers))
        if (worker)
            worker->control.cancelled = true;
    for (const QPointer<ScanWorker>& worker : std::as_const(_running_workers)) {
        if (worker) {
            worker->wait();
            delete worker.data();
        }
    }
    // The character list's worker is waited for as `_charlist` goes.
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

    path_row = new PathRow(_env.config_file, DEFAULT_LOG_PATH, _env.os);
    connect(path_row, &PathRow::path_clicked, this, &MainWindow::_load_path);
    connect(path_row, &PathRow::add_clicked, this, &MainWindow::_add_path);
    connect(path_row, &PathRow::browse_clicked, this, &MainWindow::_browse_path);
    connect(path_row, &PathRow::delete_clicked, this, &MainWindow::_delete_path);
    root->addWidget(path_row);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(2);
    root->addWidget(splitter, 1);

    left_panel = new LeftPanel;
    LeftPanelWidgets::operator=(*left_panel);
    SearchPanelWidgets::operator=(*search_panel);
    connect(search_panel, &SearchPanel::search_requested, this, &MainWindow::_do_search);
    connect(search_panel, &SearchPanel::reset_requested, this, &MainWindow::_reset);
    connect(search_panel, &SearchPanel::refine_requested, this, &MainWindow::_do_refine);
    connect(search_panel, &SearchPanel::history_chosen, this, &MainWindow::_restore_history);
    connect(btn_export, &QPushButton::clicked, this, &MainWindow::_do_export);
    connect(btn_charlist, &QPushButton::clicked, this, &MainWindow::_do_charlist);
    connect(btn_archiv, &QPushButton::clicked, this, &MainWindow::_do_archiv);
    connect(spam_btn, &QPushButton::clicked, this, &MainWindow::_toggle_spam);
    // The scan only counts its files; the bar looks at the count a few times a second, so
    // the scan pays nothing for it.
    _progress_timer = new QTimer(this);
    _progress_timer->setInterval(200);
    connect(_progress_timer, &QTimer::timeout, this, &MainWindow::_update_scan_progress);
    _charlist = std::make_unique<CharlistFlow>(this, btn_charlist, lbl_status, _env.os,
                                               [this] { return base_path; });

    results_pane = new ResultsPane(_env.os);
    results_view = results_pane->results_view;
    file_list = results_pane->file_list;
    connect(results_pane, &ResultsPane::shown, this, &MainWindow::_on_results_shown);

    splitter->addWidget(left_panel);
    splitter->addWidget(results_pane);
    splitter->setSizes({250, 1030});

    setCentralWidget(central);
}

// ---- Log folder row --------------------------------------------------------------------------

void MainWindow::_load_path(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    base_path = _env.os.native_path(path);
    path_row->show_loaded(base_path);
    _index(base_path);
    _show_settings_status(path_row->remember(path));
    // Whether the folder was new, remembered already or the standard folder, the row now
    // shows the one that searches run over.
    path_row->check_path(path);
}

void MainWindow::_show_settings_status(const QString& status)
{
    if (!status.isEmpty())
        lbl_status->setText(status);
}

void MainWindow::_browse_path()
{
    const QString path = _env.choose_folder(this, u"Ordner wählen"_s);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    path_row->uncheck_all();
    base_path = _env.os.native_path(path);
    path_row->show_loaded(base_path);
    _index(base_path);
}

void MainWindow::_add_path()
{
    const QString path = _env.choose_folder(this, u"Neuen Pfad hinzufügen"_s);
    if (!path.isEmpty() && path != DEFAULT_LOG_PATH)
        _load_path(path);
}

void MainWindow::_delete_path()
{
    const QString path = path_row->checked_path();
    if (path.isEmpty() || path == DEFAULT_LOG_PATH)
        return;
    _show_settings_status(path_row->forget(path));
    _load_path(DEFAULT_LOG_PATH);
}

// ---- Folder index ----------------------------------------------------------------------------

void MainWindow::_index(const QString& base)
{
    folder_list->clear();
    char_folders = QStringList();
    all_entries = LogEntries();

    LogIndex index = build_log_index(base, _env.os);
    if (!index.listed) {
        const QString message = u"Ordner kann nicht gelesen werden: "_s + base;
        if (_starting)
            throw LogFolderUnreadable(message);
        const QString shown =
            u"Ordner kann nicht gelesen werden: "_s + elide_middle(base, PATH_LABEL_CHARS);
        _index_failure = shown;
        lbl_status->setText(shown);
        return;
    }
    // A failure shown before is stale once a folder could be read; any other status text,
    // such as that of a search, stays.
    if (!_index_failure.isNull() && lbl_status->text() == _index_failure)
        lbl_status->clear();
    _index_failure.clear();
    // Names the program cannot open are told, not silently left out; the note goes stale with
    // the next index like a failure.
    if (const QString skipped = skipped_names_text(index.skipped); !skipped.isEmpty()) {
        _index_failure = skipped;
        lbl_status->setText(skipped);
    }

    QStringList folders;
    for (const CharacterFolder& folder : std::as_const(index.folders)) {
        folders.append(folder.path);
        folder_list->addItem(folder.name);
    }
    char_folders = std::move(folders);
    all_entries = std::move(index.entries);
}

LogEntries MainWindow::_selected_entries(const std::optional<LogEntries>& pool) const
{
    return pool ? *pool : entries_of_folders(all_entries, left_panel->selected_folders());
}

// ---- Search, refinement and history ---------------------------------------------------------

QString MainWindow::_mode() const
{
    return search_panel->mode();
}

QString MainWindow::_refine_mode() const
{
    return search_panel->refine_mode();
}

bool MainWindow::is_settled() const
{
    return !_worker && !results_pane->pending();
}

bool MainWindow::view_pending() const
{
    return results_pane->pending();
}

void MainWindow::_check_settled()
{
    if (is_settled())
        Q_EMIT settled();
}

void MainWindow::_do_search()
{
    QString refusal;
    const auto scan = _session.search(search_input->text(), _selected_entries(), _mode(), &refusal);
    if (!scan) {
        if (!refusal.isEmpty())
            lbl_status->setText(refusal);
        return;
    }
    search_panel->set_history({});
    _start_scan(*scan);
}

void MainWindow::_do_refine()
{
    if (const auto scan = _session.refine(refine_input->text(), _refine_mode()))
        _start_scan(*scan);
}

void MainWindow::_start_scan(const SearchSession::Scan& scan)
{
    btn_search->setEnabled(false);
    search_panel->enable_refine(false);
    results_pane->drop_step();
    lbl_status->setText(_session.status());
    results_pane->show_text(SCANNING_HTML);

    // Only the scan requested last is shown, so one still running is of no use any more.
    if (_worker)
        _worker->control.cancelled = true;
    auto* worker = new ScanWorker(scan.pool, scan.pattern, scan.mode, _env.os, this);
    _worker = worker;
    _running_workers.removeAll(nullptr);
    _running_workers.append(worker);
    connect(
        worker, &ScanWorker::done, this,
        [this, id = scan.id](const HitGroups& hits, const LogEntries& files, qsizetype too_large) {
            _on_scan_done(id, hits, files, too_large);
        });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    left_panel->start_progress(scan.pool.size());
    _progress_timer->start();
}

void MainWindow::_update_scan_progress()
{
    if (!_worker) {
        _progress_timer->stop();
        left_panel->end_progress();
        return;
    }
    left_panel->show_progress(_worker->control.files_done.load(std::memory_order_relaxed));
}

void MainWindow::_on_scan_done(quint64 id, const HitGroups& hits, const LogEntries& files,
                               qsizetype too_large)
{
    if (!_session.finish(id, hits, files, too_large))
        return;
    _worker = nullptr;
    _update_scan_progress();
    btn_search->setEnabled(true);
    // The scan's read buffers are free now.
    give_back_free_memory_in_background();

    if (hits.isEmpty()) {
        results_pane->drop_step();
        lbl_status->setText(_session.status());
        results_pane->show_text(NO_HITS_HTML);
        file_list->clear();
        btn_export->setEnabled(false);
        search_panel->enable_refine(false);
        refine_input->setEnabled(!_session.refine_pool().isEmpty());
        _check_settled();
        return;
    }
    search_panel->set_history(_session.history_texts());
    _show_step(false);
    _check_settled();
}

// What a scan with hits and a restore have in common: status, view, file list, refinement.
void MainWindow::_show_step(bool restored)
{
    _pending_status = _session.status();
    results_pane->show_hits(_session.hits(), spam_btn->isChecked(), _session.files());
    // A restored step is already known: its status and files show at once; a scan's result
    // waits for its view.
    if (restored)
        _on_results_shown(true, 0);
    refine_input->clear();
    btn_export->setEnabled(true);
    search_panel->enable_refine(true);
}

void MainWindow::_on_results_shown(bool step, qsizetype changed)
{
    if (step) {
        _step_status = _pending_status;
        lbl_status->setText(_step_status);
        results_pane->take_step();
    }
    // A log rewritten since the search is left out of the view rather than showing lines
    // that are not the ones found; the status says so. (While a scan runs, the status is
    // the scan's.)
    if (changed > 0 && !_worker)
        lbl_status->setText(_step_status +
                            u" – %1 Datei(en) seit der Suche verändert, nicht angezeigt. Bitte neu "
                            "suchen."_s.arg(changed));
    _check_settled();
}

void MainWindow::_restore_history(qsizetype idx)
{
    if (!_session.restore(idx))
        return;
    _show_step(true);
    search_panel->set_history(_session.history_texts());
}

void MainWindow::_reset()
{
    _session.reset();
    search_panel->set_history({});
    results_pane->drop_step();
    lbl_status->clear();
    results_pane->show_text(RESET_HTML);
    file_list->clear();
    refine_input->clear();
    search_panel->enable_refine(false);
    btn_export->setEnabled(false);
    // The old view's document goes with the next turn of the event loop; then the memory of
    // the results can go back to the system.
    QTimer::singleShot(200, this, [] { give_back_free_memory_in_background(); });
}

void MainWindow::_toggle_spam()
{
    if (!_session.hits().isEmpty())
        results_pane->show_hits(_session.hits(), spam_btn->isChecked());
}

// ---- Operations that the search, export, archive and character list bring ----------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    _closed = true;
    if (_export_worker)
        _export_worker->progress.cancelled = true;
    QMainWindow::closeEvent(event);
}

void MainWindow::_do_export()
{
    if (_session.hits().isEmpty() || base_path.isNull() || _export_worker)
        return;
    _closed = false;
    const ExportSelection selection =
        export_selection(_session.hits(), results_pane->selected_paths());

    const std::optional<QString> description = ask_export_description(this, selection.label);
    if (!description)
        return;

    // The results may stem from a folder loaded before this one: the copies go into the
    // edited-logs folder of the folder that was searched, never into another folder's. All
    // groups of one result come from the same folder.
    const QString searched =
        selection.groups.isEmpty() ? QString() : selection.groups.front().entry.log_folder;
    auto* worker = new ExportWorker(selection.groups, searched.isEmpty() ? base_path : searched,
                                    trimmed(*description), spam_btn->isChecked(), _env.os);
    _export_worker = worker;
    const ExportResult result =
        run_export(*worker, this, [this](WorkProgress* p) { Q_EMIT export_starting(p); });
    delete worker;
    // The export's read and write buffers are free now.
    give_back_free_memory();
    if (_closed)
        return;
    show_export_result(this, result);
    file_list->clearSelection();
}

QPointer<CharMapWorker> MainWindow::charlist_worker() const
{
    return _charlist->worker();
}

void MainWindow::_do_charlist()
{
    _charlist->start(char_folders);
}

void MainWindow::_do_archiv()
{
    if (base_path.isNull()) {
        QMessageBox::warning(this, u"Fehler"_s, u"Kein Pfad geladen."_s);
        return;
    }
    ArchivDialog dlg(known_log_folders(DEFAULT_LOG_PATH, path_row->paths(),
                                       recent_paths(load_config(_env.config_file))),
                     this, _env.archiv_index_file, _env.os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
