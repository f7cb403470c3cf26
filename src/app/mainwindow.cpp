#include "app/mainwindow.h"

#include "app/config.h"
#include "app/exportflow.h"
#include "app/pathrow.h"
#include "app/resultspane.h"
#include "archive/archivdialog.h"
#include "archive/charlistdialog.h"
#include "archive/export.h"
#include "archive/exportprogress.h"
#include "base/allocator.h"
#include "base/charclass.h"
#include "display/documentfeed.h"
#include "display/logviewerdialog.h"
#include "display/resultsrender.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/logindex.h"
#include "search/scanworker.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QString SCANNING_HTML = u"<div style=\"color:#374151;padding:24px;\">Scanne...</div>"_s;
const QString NO_HITS_HTML = u"<div style=\"color:#374151;padding:24px;\">Keine Treffer.</div>"_s;
const QString RESET_HTML =
    u"<div style=\"color:rgba(80,120,60,150);padding:32px;\">Neue Suche starten.</div>"_s;

QPushButton* fixed_height_button(const QString& text, int height)
{
    auto* button = new QPushButton(text);
    button->setFixedHeight(height);
    return button;
}

}  // namespace

MainWindow::MainWindow(const AppEnvironment& env, QWidget* parent)
    : QMainWindow(parent)
    , DEFAULT_LOG_PATH(env.default_log_path)
    , _env(env)
{
    setWindowTitle(u"Quillmoor"_s);
    resize(1280, 820);
    _bg_pixmap = load_background();
    setWindowIcon(load_icon());
    _build_ui();
    setStyleSheet(STYLE);
}

MainWindow::~MainWindow()
{
    if (_cw)
        _cw->requestInterruption();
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
    if (_cw) {
        _cw->wait();
        delete _cw.data();
    }
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    if (!_bg_pixmap.isNull()) {
        QPainter painter(this);
        paint_background(painter, _bg_pixmap, size());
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

    // Left panel.
    auto* left = new QWidget;
    left->setObjectName(u"left_panel"_s);
    left->setFixedWidth(250);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(8, 8, 8, 8);
    lv->setSpacing(4);

    lv->addWidget(section_label(u"ORDNER"_s));
    folder_list = new QListWidget;
    folder_list->setSelectionMode(QAbstractItemView::MultiSelection);
    folder_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(folder_list, &QWidget::customContextMenuRequested, this,
            &MainWindow::_folder_list_menu);
    lv->addWidget(folder_list);

    auto* select_row = new QHBoxLayout;
    auto* btn_all = fixed_height_button(u"Alle"_s, 24);
    auto* btn_none = fixed_height_button(u"Keine"_s, 24);
    connect(btn_all, &QPushButton::clicked, folder_list, &QListWidget::selectAll);
    connect(btn_none, &QPushButton::clicked, folder_list, &QListWidget::clearSelection);
    select_row->addWidget(btn_all);
    select_row->addWidget(btn_none);
    lv->addLayout(select_row);

    lv->addWidget(divider());
    lv->addWidget(section_label(u"SUCHE"_s));
    search_panel = new SearchPanel(
        {u"Suchbegriff..."_s, u"Suche zurücksetzen"_s, {u"Char"_s, u"Text"_s, u"Alles"_s}});
    search_input = search_panel->search_input;
    btn_search = search_panel->btn_search;
    lbl_status = search_panel->lbl_status;
    refine_input = search_panel->refine_input;
    btn_refine = search_panel->btn_refine;
    search_panel->enable_refine(false);
    connect(search_panel, &SearchPanel::search_requested, this, &MainWindow::_do_search);
    connect(search_panel, &SearchPanel::reset_requested, this, &MainWindow::_reset);
    connect(search_panel, &SearchPanel::refine_requested, this, &MainWindow::_do_refine);
    connect(search_panel, &SearchPanel::history_chosen, this, &MainWindow::_restore_history);
    lv->addWidget(search_panel);

    scan_progress = new QProgressBar;
    scan_progress->setTextVisible(false);
    scan_progress->setFixedHeight(4);
    scan_progress->setStyleSheet(
        u"QProgressBar { background: rgba(20,30,15,160); border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background: #c8a84b; border-radius: 2px; }"_s);
    scan_progress->hide();
    search_panel->add_below_status(scan_progress);
    // The scan only counts its files; the bar looks at the count a few times a second, so
    // the scan pays nothing for it.
    _progress_timer = new QTimer(this);
    _progress_timer->setInterval(200);
    connect(_progress_timer, &QTimer::timeout, this, &MainWindow::_update_scan_progress);
    search_panel->add_below_status(divider());
    search_panel->add_below_status(section_label(u"VERLAUF / VERFEINERN"_s));

    lv->addWidget(divider());

    btn_export = new QPushButton(u"💾  Exportieren"_s);
    btn_export->setObjectName(u"accent"_s);
    btn_export->setEnabled(false);
    connect(btn_export, &QPushButton::clicked, this, &MainWindow::_do_export);
    lv->addWidget(btn_export);

    btn_charlist = new QPushButton(u"📋  Charakterliste"_s);
    connect(btn_charlist, &QPushButton::clicked, this, &MainWindow::_do_charlist);
    lv->addWidget(btn_charlist);

    btn_archiv = new QPushButton(u"📖  Archiv-Ansicht"_s);
    connect(btn_archiv, &QPushButton::clicked, this, &MainWindow::_do_archiv);
    lv->addWidget(btn_archiv);

    spam_btn = new QPushButton(spam_toggle_text(true));
    spam_btn->setCheckable(true);
    spam_btn->setChecked(true);
    spam_btn->setToolTip(u"Dialog-Spam ausblenden/anzeigen"_s);
    connect(spam_btn, &QPushButton::clicked, this, &MainWindow::_toggle_spam);
    lv->addWidget(spam_btn);

    lv->addStretch();

    results_pane = new ResultsPane(_env.os);
    results_view = results_pane->results_view;
    file_list = results_pane->file_list;
    connect(results_pane, &ResultsPane::shown, this, &MainWindow::_on_results_shown);

    splitter->addWidget(left);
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
    _index(base_path);
    _show_settings_status(path_row->remember(path));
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
    if (pool)
        return *pool;
    QStringList selected;
    const QList<QListWidgetItem*> items = folder_list->selectedItems();
    for (const QListWidgetItem* item : items)
        selected.append(item->text());
    return entries_of_folders(all_entries, selected);
}

void MainWindow::_folder_list_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    menu->addAction(u"Alle auswählen"_s, folder_list, &QListWidget::selectAll);
    menu->addAction(u"Auswahl aufheben"_s, folder_list, &QListWidget::clearSelection);
    menu->exec(folder_list->mapToGlobal(pos));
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
    connect(worker, &ScanWorker::done, this,
            [this, id = scan.id](const HitGroups& hits, const LogEntries& files) {
                _on_scan_done(id, hits, files);
            });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    scan_progress->setRange(0, int(std::min<qsizetype>(scan.pool.size(), INT_MAX)));
    scan_progress->setValue(0);
    scan_progress->show();
    _progress_timer->start();
}

void MainWindow::_update_scan_progress()
{
    if (!_worker) {
        _progress_timer->stop();
        scan_progress->setValue(scan_progress->maximum());
        scan_progress->hide();
        return;
    }
    scan_progress->setValue(int(std::min<qsizetype>(
        _worker->control.files_done.load(std::memory_order_relaxed), scan_progress->maximum())));
}

void MainWindow::_on_scan_done(quint64 id, const HitGroups& hits, const LogEntries& files)
{
    if (!_session.finish(id, hits, files))
        return;
    _worker = nullptr;
    _update_scan_progress();
    btn_search->setEnabled(true);
    // The scan's read buffers are free now.
    give_back_free_memory();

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
    QTimer::singleShot(200, this, [] { give_back_free_memory(); });
}

void MainWindow::_toggle_spam()
{
    spam_btn->setText(spam_toggle_text(spam_btn->isChecked()));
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

void MainWindow::_do_charlist()
{
    // The button is disabled while a list is built; a request from elsewhere in the meantime
    // gets the list already on its way.
    if (_cw && _cw->isRunning())
        return;
    if (char_folders.isEmpty()) {
        QMessageBox::warning(this, u"Fehler"_s, u"Kein Pfad geladen."_s);
        return;
    }
    btn_charlist->setEnabled(false);
    lbl_status->setText(u"Lade Charakterliste..."_s);
    auto* worker = new CharMapWorker(char_folders, _env.os);
    _cw = worker;
    connect(worker, &CharMapWorker::done, this, &MainWindow::_on_charlist);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (!_charlist_timer) {
        _charlist_timer = new QTimer(this);
        _charlist_timer->setInterval(200);
        // A search started meanwhile owns the status line; its texts are not overwritten.
        connect(_charlist_timer, &QTimer::timeout, this, [this] {
            if (_cw && lbl_status->text().startsWith(u"Lade Charakterliste..."))
                lbl_status->setText(charlist_progress_text(_cw->progress));
        });
    }
    _charlist_timer->start();
    worker->start();
}

void MainWindow::_on_charlist(const AccountMap& account_map)
{
    _charlist_timer->stop();
    btn_charlist->setEnabled(true);
    lbl_status->clear();
    CharacterListDialog dlg(account_map, base_path, this, _env.os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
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
