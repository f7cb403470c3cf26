#include "app/mainwindow.h"

#include "app/allocator.h"
#include "app/config.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "archive/archivdialog.h"
#include "archive/charlistdialog.h"
#include "archive/export.h"
#include "archive/exportprogress.h"
#include "display/documentfeed.h"
#include "display/logviewerdialog.h"
#include "display/resultsrender.h"
#include "logs/charclass.h"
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

const QString FIRST_RESULTS_HTML =
    u"<div style=\"color:rgba(80,120,60,150);padding:32px;font-size:14px;\">"
    u"Ordner auswählen und Suchbegriff eingeben.</div>"_s;
const QString SCANNING_HTML = u"<div style=\"color:#374151;padding:24px;\">Scanne...</div>"_s;
const QString NO_HITS_HTML = u"<div style=\"color:#374151;padding:24px;\">Keine Treffer.</div>"_s;
const QString RESET_HTML =
    u"<div style=\"color:rgba(80,120,60,150);padding:32px;\">Neue Suche starten.</div>"_s;

QRadioButton* add_mode_button(QHBoxLayout* row, QButtonGroup* group, const QString& text,
                              const QString& mode)
{
    auto* button = new QRadioButton(text);
    button->setProperty("mode", mode);
    group->addButton(button);
    row->addWidget(button);
    return button;
}

QPushButton* fixed_height_button(const QString& text, int height)
{
    auto* button = new QPushButton(text);
    button->setFixedHeight(height);
    return button;
}

}  // namespace

AppEnvironment AppEnvironment::from_system()
{
    const QDir exe_dir(QCoreApplication::applicationDirPath());
    AppEnvironment env;
    env.config_file = exe_dir.filePath(CONFIG_FILE_NAME.toString());
    env.error_log_file = exe_dir.filePath(u"error.log"_s);
    env.archiv_index_file = exe_dir.filePath(ARCHIV_INDEX_FILE_NAME.toString());
    env.default_log_path = qm::default_log_path(QDir::homePath(), env.os);
    env.choose_folder = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
    };
    return env;
}

LogFolderUnreadable::LogFolderUnreadable(const QString& message)
    : std::runtime_error(message.toStdString())
{}

QString LogFolderUnreadable::message() const
{
    return QString::fromStdString(what());
}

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
    // A document still being parsed cannot be stopped; one not yet begun is not begun.
    _results_feed->cancel();
    wait_for_view_jobs();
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

    auto* path_row = new QHBoxLayout;
    root->addLayout(path_row);
    _build_path_row(path_row);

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

    auto* search_row = new QHBoxLayout;
    search_input = new QLineEdit;
    search_input->setPlaceholderText(u"Suchbegriff..."_s);
    connect(search_input, &QLineEdit::returnPressed, this, &MainWindow::_do_search);
    auto* btn_reset = new QPushButton(u"X"_s);
    btn_reset->setFixedSize(32, 26);
    btn_reset->setToolTip(u"Suche zurücksetzen"_s);
    btn_reset->setStyleSheet(u"color: #ff6b6b; border-color: #ff6b6b; font-weight: bold;"_s);
    connect(btn_reset, &QPushButton::clicked, this, &MainWindow::_reset);
    search_row->addWidget(search_input);
    search_row->addWidget(btn_reset);
    lv->addLayout(search_row);

    auto* mode_row = new QHBoxLayout;
    _mode_group = new QButtonGroup(this);
    add_mode_button(mode_row, _mode_group, u"Charakter"_s, u"Charakter"_s)->setChecked(true);
    add_mode_button(mode_row, _mode_group, u"Text"_s, u"Text"_s);
    add_mode_button(mode_row, _mode_group, u"Alles"_s, u"Alles"_s);
    lv->addLayout(mode_row);

    btn_search = new QPushButton(u"🔍  Suchen"_s);
    btn_search->setObjectName(u"primary"_s);
    connect(btn_search, &QPushButton::clicked, this, &MainWindow::_do_search);
    lv->addWidget(btn_search);

    lbl_status = new QLabel;
    lbl_status->setObjectName(u"status"_s);
    lbl_status->setWordWrap(true);
    lv->addWidget(lbl_status);
    scan_progress = new QProgressBar;
    scan_progress->setTextVisible(false);
    scan_progress->setFixedHeight(4);
    scan_progress->setStyleSheet(
        u"QProgressBar { background: rgba(20,30,15,160); border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background: #c8a84b; border-radius: 2px; }"_s);
    scan_progress->hide();
    lv->addWidget(scan_progress);
    // The scan only counts its files; the bar looks at the count a few times a second, so
    // the scan pays nothing for it.
    _progress_timer = new QTimer(this);
    _progress_timer->setInterval(200);
    connect(_progress_timer, &QTimer::timeout, this, &MainWindow::_update_scan_progress);

    lv->addWidget(divider());
    lv->addWidget(section_label(u"VERLAUF / VERFEINERN"_s));

    _history_widget = new QWidget;
    _history_layout = new QVBoxLayout(_history_widget);
    _history_layout->setContentsMargins(0, 0, 0, 0);
    _history_layout->setSpacing(2);
    lv->addWidget(_history_widget);

    refine_input = new QLineEdit;
    refine_input->setPlaceholderText(u"Verfeinern..."_s);
    refine_input->setEnabled(false);
    connect(refine_input, &QLineEdit::returnPressed, this, &MainWindow::_do_refine);
    lv->addWidget(refine_input);

    auto* refine_mode_row = new QHBoxLayout;
    _refine_mode_group = new QButtonGroup(this);
    _refine_mode_buttons = {
        add_mode_button(refine_mode_row, _refine_mode_group, u"Char"_s, u"Charakter"_s),
        add_mode_button(refine_mode_row, _refine_mode_group, u"Text"_s, u"Text"_s),
        add_mode_button(refine_mode_row, _refine_mode_group, u"Alles"_s, u"Alles"_s),
    };
    _refine_mode_buttons.back()->setChecked(true);
    for (QRadioButton* button : std::as_const(_refine_mode_buttons))
        button->setEnabled(false);
    lv->addLayout(refine_mode_row);

    btn_refine = new QPushButton(u"↳  Verfeinern"_s);
    btn_refine->setEnabled(false);
    connect(btn_refine, &QPushButton::clicked, this, &MainWindow::_do_refine);
    lv->addWidget(btn_refine);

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

    spam_btn = new QPushButton(u"🔇  Spam: AN"_s);
    spam_btn->setCheckable(true);
    spam_btn->setChecked(true);
    spam_btn->setToolTip(u"Dialog-Spam ausblenden/anzeigen"_s);
    connect(spam_btn, &QPushButton::clicked, this, &MainWindow::_toggle_spam);
    lv->addWidget(spam_btn);

    lv->addStretch();

    // Right panel.
    auto* right = new QWidget;
    right->setObjectName(u"right_panel"_s);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    auto* right_splitter = new QSplitter(Qt::Vertical);
    right_splitter->setHandleWidth(4);
    rv->addWidget(right_splitter, 1);

    results_view = new QTextEdit;
    results_view->setReadOnly(true);
    results_view->setHtml(FIRST_RESULTS_HTML);
    results_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(results_view, &QWidget::customContextMenuRequested, this,
            &MainWindow::_results_context_menu);
    _results_feed = new DocumentFeed(results_view);
    connect(_results_feed, &DocumentFeed::shown, this, &MainWindow::_on_results_shown);
    right_splitter->addWidget(results_view);

    auto* file_panel = new QWidget;
    file_panel->setObjectName(u"right_panel"_s);
    auto* fv = new QVBoxLayout(file_panel);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(0);
    auto* hint = new QLabel(u"  Dateien mit Treffern  –  Doppelklick öffnet vollständigen Log"_s);
    hint->setObjectName(u"hint"_s);
    hint->setContentsMargins(4, 4, 0, 2);
    fv->addWidget(hint);
    file_list = new QListWidget;
    file_list->setStyleSheet(u"font-size:11px;"_s);
    file_list->setSelectionMode(QAbstractItemView::MultiSelection);
    file_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(file_list, &QListWidget::itemDoubleClicked, this, &MainWindow::_open_viewer);
    connect(file_list, &QWidget::customContextMenuRequested, this, &MainWindow::_file_list_menu);
    fv->addWidget(file_list);
    right_splitter->addWidget(file_panel);
    right_splitter->setSizes({600, 120});

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({250, 1030});

    setCentralWidget(central);
}

// ---- Log folder row --------------------------------------------------------------------------

QStringList MainWindow::_recent_paths() const
{
    return recent_paths(load_config(_env.config_file));
}

void MainWindow::_build_path_row(QHBoxLayout* row)
{
    _path_row_layout = row;
    _fill_path_row(_recent_paths());
    // The first remembered folder's button is the checked one whenever there is one.
    const QList<QAbstractButton*> buttons = _path_group->buttons();
    buttons.value(buttons.size() > 1 ? 1 : 0)->setChecked(true);
}

void MainWindow::_fill_path_row(const QStringList& recent)
{
    _path_group = new QButtonGroup(this);
    _path_group->setExclusive(true);

    const auto add_radio = [this](const QString& label, const QString& path) {
        // A remembered path may be of any length; the button keeps to a label's size.
        auto* radio = new QRadioButton(elide_middle(label, PATH_LABEL_CHARS));
        radio->setToolTip(path_tooltip(path));
        radio->setProperty("path", path);
        _path_group->addButton(radio);
        _path_row_layout->addWidget(radio);
    };
    add_radio(u"NWN2 Standard"_s, DEFAULT_LOG_PATH);
    for (const QString& path : recent.first(std::min<qsizetype>(recent.size(), MAX_RECENT)))
        add_radio(path_label(path, _env.os), path);

    connect(_path_group, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { _load_path(button->property("path").toString()); });

    _path_row_layout->addStretch();
    auto* btn_add = new QPushButton(u"+"_s);
    btn_add->setFixedSize(32, 26);
    btn_add->setToolTip(u"Neuen Pfad hinzufügen"_s);
    connect(btn_add, &QPushButton::clicked, this, &MainWindow::_add_path);
    _path_row_layout->addWidget(btn_add);

    auto* btn_browse = fixed_height_button(u"📁  Ordner wählen"_s, 26);
    btn_browse->setToolTip(u"Anderen Ordner wählen (ohne Speichern)"_s);
    connect(btn_browse, &QPushButton::clicked, this, &MainWindow::_browse_path);
    _path_row_layout->addWidget(btn_browse);

    auto* btn_delete = fixed_height_button(u"🗑  Pfad löschen"_s, 26);
    btn_delete->setToolTip(u"Ausgewählten Pfad aus der Liste entfernen"_s);
    connect(btn_delete, &QPushButton::clicked, this, &MainWindow::_delete_path);
    _path_row_layout->addWidget(btn_delete);
}

void MainWindow::_refresh_path_radios(const QStringList& recent, const QString& select_path)
{
    // This may run inside a click handler of one of the row's own buttons, so the old widgets
    // and their group go only once control is back in the event loop.
    while (QLayoutItem* item = _path_row_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _path_group->deleteLater();

    _fill_path_row(recent);

    const QString target = select_path.isEmpty() ? DEFAULT_LOG_PATH : select_path;
    const QList<QAbstractButton*> buttons = _path_group->buttons();
    for (QAbstractButton* button : buttons) {
        if (button->property("path").toString() == target) {
            button->setChecked(true);
            break;
        }
    }
}

void MainWindow::_load_path(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    base_path = _env.os.native_path(path);
    _index(base_path);
    if (path == DEFAULT_LOG_PATH)
        return;
    QStringList recent = _recent_paths();
    if (recent.contains(path))
        return;
    recent.prepend(path);
    recent = recent.first(std::min<qsizetype>(recent.size(), MAX_RECENT));
    _save_recent(recent);
    _refresh_path_radios(recent, path);
}

void MainWindow::_save_recent(const QStringList& recent)
{
    const QString status =
        config_save_status(save_config(_env.config_file, recent, _env.os), _env.os);
    if (!status.isEmpty())
        lbl_status->setText(status);
}

void MainWindow::_browse_path()
{
    const QString path = _env.choose_folder(this, u"Ordner wählen"_s);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    _path_group->setExclusive(false);
    const QList<QAbstractButton*> buttons = _path_group->buttons();
    for (QAbstractButton* button : buttons)
        button->setChecked(false);
    _path_group->setExclusive(true);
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
    const QAbstractButton* checked = _path_group->checkedButton();
    if (!checked)
        return;
    const QString path = checked->property("path").toString();
    if (path == DEFAULT_LOG_PATH)
        return;
    QStringList recent = _recent_paths();
    if (recent.removeOne(path))
        _save_recent(recent);
    _refresh_path_radios(recent);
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

namespace {

QString checked_mode(const QButtonGroup* group, const QString& fallback)
{
    const QAbstractButton* button = group->checkedButton();
    return button ? button->property("mode").toString() : fallback;
}

qsizetype hit_count(const HitGroups& hits)
{
    qsizetype count = 0;
    for (const HitGroup& group : hits)
        count += group.hit_indices.size();
    return count;
}

}  // namespace

QString MainWindow::_mode() const
{
    return checked_mode(_mode_group, u"Charakter"_s);
}

QString MainWindow::_refine_mode() const
{
    return checked_mode(_refine_mode_group, u"Alles"_s);
}

void MainWindow::_do_search()
{
    const QString pattern = trimmed(search_input->text());
    if (pattern.isEmpty())
        return;
    const LogEntries pool = _selected_entries();
    if (pool.isEmpty()) {
        lbl_status->setText(u"Keine Dateien."_s);
        return;
    }
    history.clear();
    _rebuild_history_buttons();
    _current_pattern = pattern;
    _start_scan(pool, pattern, false);
}

void MainWindow::_do_refine()
{
    const QString pattern = trimmed(refine_input->text());
    if (pattern.isEmpty() || refine_pool.isEmpty())
        return;
    _current_pattern = pattern;
    _start_scan(refine_pool, pattern, true);
}

void MainWindow::_start_scan(const LogEntries& pool, const QString& pattern, bool refine)
{
    btn_search->setEnabled(false);
    btn_refine->setEnabled(false);
    refine_input->setEnabled(false);
    for (QRadioButton* button : std::as_const(_refine_mode_buttons))
        button->setEnabled(false);
    _drop_pending_step();
    lbl_status->setText(u"Scanne %1 Datei(en)..."_s.arg(pool.size()));
    _results_feed->show_html(SCANNING_HTML);

    // Only the scan requested last is shown, so one still running is of no use any more.
    if (_worker)
        _worker->control.cancelled = true;
    auto* worker = new ScanWorker(pool, pattern, refine ? _refine_mode() : _mode());
    _worker = worker;
    _running_workers.removeAll(nullptr);
    _running_workers.append(worker);
    connect(worker, &ScanWorker::done, this, &MainWindow::_on_scan_done);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    scan_progress->setRange(0, int(std::min<qsizetype>(pool.size(), INT_MAX)));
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

void MainWindow::_on_scan_done(const HitGroups& hits, const LogEntries& files)
{
    QString pattern = _current_pattern;
    if (auto* worker = qobject_cast<ScanWorker*>(sender())) {
        if (worker != _worker)
            return;
        pattern = worker->pattern;
    }
    _worker = nullptr;
    _update_scan_progress();
    btn_search->setEnabled(true);
    current_hits = hits;
    files_with_hits = files;
    refine_pool = files;
    // The scan's read buffers are free now.
    give_back_free_memory();

    if (hits.isEmpty()) {
        _drop_pending_step();
        lbl_status->setText(u"Keine Treffer."_s);
        _results_feed->show_html(NO_HITS_HTML);
        file_list->clear();
        btn_export->setEnabled(false);
        btn_refine->setEnabled(false);
        refine_input->setEnabled(!refine_pool.isEmpty());
        return;
    }

    const qsizetype count = hit_count(hits);
    history.append({hits, files, files, pattern, count, files.size()});
    _rebuild_history_buttons();
    _show_step(hits, files, count, false);
}

// What a scan with hits and a restore have in common: status, view, file list, refinement.
void MainWindow::_show_step(const HitGroups& hits, const LogEntries& files, qsizetype count,
                            bool restored)
{
    _pending_step =
        PendingStep{u"%1 Treffer in %2 Datei(en)"_s.arg(count).arg(files.size()), files};
    _show_results(hits);
    // A restored step is already known: its status and files show at once; a scan's result
    // waits for its view.
    if (restored)
        _on_results_shown();
    refine_input->clear();
    btn_export->setEnabled(true);
    btn_refine->setEnabled(true);
    refine_input->setEnabled(true);
    for (QRadioButton* button : std::as_const(_refine_mode_buttons))
        button->setEnabled(true);
}

// The colours are drawn here, in rendering order; the markup and its document are made in
// the background, and the view keeps what it shows until they are ready.
void MainWindow::_show_results(const HitGroups& hits)
{
    const bool hide_spam = spam_btn->isChecked();
    const ViewCut cut = cut_for_view(hits, _max_shown_lines);
    LineColors colors = draw_hit_colors(hits, cut);
    auto changed = std::make_shared<QList<qsizetype>>();
    _view_changed = changed;
    _results_feed->show_built(
        [hits, cut, hide_spam, colors = std::move(colors), os = _env.os, changed] {
            return results_view_html(hits, cut, hide_spam, colors, os, changed.get());
        });
}

void MainWindow::_drop_pending_step()
{
    _pending_step.reset();
    _view_changed.reset();
}

void MainWindow::_on_results_shown()
{
    if (_pending_step) {
        _step_status = _pending_step->status;
        lbl_status->setText(_step_status);
        _fill_file_list(_pending_step->files);
        _pending_step.reset();
    }
    // A log rewritten since the search is left out of the view rather than showing lines
    // that are not the ones found; the status says so. (While a scan runs, the status is
    // the scan's.)
    if (_view_changed && !_view_changed->isEmpty() && !_worker)
        lbl_status->setText(_step_status +
                            u" – %1 Datei(en) seit der Suche verändert, nicht angezeigt. Bitte neu "
                            "suchen."_s.arg(_view_changed->size()));
}

void MainWindow::_fill_file_list(const LogEntries& files)
{
    file_list->clear();
    for (const LogEntry& entry : files) {
        auto* item =
            new QListWidgetItem(u"  "_s + entry.date + u"  —  "_s + _env.os.file_name(entry.path));
        item->setData(Qt::UserRole, entry.path);
        file_list->addItem(item);
    }
}

void MainWindow::_restore_history(qsizetype idx)
{
    if (idx < 0 || idx >= history.size())
        return;
    history.resize(idx + 1);
    const SearchHistoryEntry entry = history.back();
    current_hits = entry.hits;
    files_with_hits = entry.files;
    refine_pool = entry.pool;
    _show_step(entry.hits, entry.files, entry.count, true);
    _rebuild_history_buttons();
}

void MainWindow::_rebuild_history_buttons()
{
    // This usually runs inside the click handler of one of these very buttons.
    while (QLayoutItem* item = _history_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < history.size(); ++i) {
        const SearchHistoryEntry& entry = history[i];
        // One pass over the placeholders, so a "%2" typed into the term stays as it is.
        auto* button = new QPushButton(u"  %1  (%2/%3)"_s.arg(
            entry.pattern, QString::number(entry.count), QString::number(entry.filecount)));
        button->setStyleSheet(u"text-align:left; color: rgba(160,200,140,200);"_s);
        connect(button, &QPushButton::clicked, this, [this, i] { _restore_history(i); });
        _history_layout->addWidget(button);
    }
}

void MainWindow::_reset()
{
    current_hits = HitGroups();
    files_with_hits = LogEntries();
    refine_pool = LogEntries();
    history.clear();
    _rebuild_history_buttons();
    _drop_pending_step();
    lbl_status->clear();
    _results_feed->show_html(RESET_HTML);
    file_list->clear();
    refine_input->clear();
    refine_input->setEnabled(false);
    for (QRadioButton* button : std::as_const(_refine_mode_buttons))
        button->setEnabled(false);
    btn_export->setEnabled(false);
    btn_refine->setEnabled(false);
    // The old view's document goes with the next turn of the event loop; then the memory of
    // the results can go back to the system.
    QTimer::singleShot(200, this, [] { give_back_free_memory(); });
}

void MainWindow::_toggle_spam()
{
    spam_btn->setText(spam_btn->isChecked() ? u"🔇  Spam: AN"_s : u"🔇  Spam: AUS"_s);
    if (!current_hits.isEmpty())
        _show_results(current_hits);
}

void MainWindow::_fill_results_menu(QMenu* menu)
{
    menu->addAction(u"Kopieren"_s, results_view, &QTextEdit::copy);
    menu->addAction(u"Alles auswählen"_s, results_view, &QTextEdit::selectAll);
}

void MainWindow::_results_context_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_results_menu(menu.get());
    menu->exec(results_view->viewport()->mapToGlobal(pos));
}

// ---- Log viewer ------------------------------------------------------------------------------

void MainWindow::_fill_file_list_menu(QMenu* menu, QListWidgetItem* item)
{
    if (item) {
        // A scan that ends while the menu is open refills the list, so the item may be gone
        // by the time the entry is chosen; its path is not.
        menu->addAction(u"Log öffnen"_s, this,
                        [this, path = item->data(Qt::UserRole)] { _open_log(path.toString()); });
        menu->addSeparator();
    }
    menu->addAction(u"Alle markieren"_s, file_list, &QListWidget::selectAll);
    menu->addAction(u"Auswahl aufheben"_s, file_list, &QListWidget::clearSelection);
}

void MainWindow::_file_list_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_file_list_menu(menu.get(), file_list->itemAt(pos));
    menu->exec(file_list->viewport()->mapToGlobal(pos));
}

void MainWindow::_open_viewer(QListWidgetItem* item)
{
    if (item)
        _open_log(item->data(Qt::UserRole).toString());
}

void MainWindow::_open_log(const QString& path)
{
    if (path.isEmpty())
        return;
    LogViewerDialog dlg(path, this, _env.os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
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
    if (current_hits.isEmpty() || base_path.isNull() || _export_worker)
        return;
    _closed = false;
    QStringList selected_paths;
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    for (const QListWidgetItem* item : selected)
        selected_paths.append(item->data(Qt::UserRole).toString());
    const ExportSelection selection = export_selection(current_hits, selected_paths);

    QInputDialog prompt(this);
    prompt.setObjectName(u"export_prompt"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(u"Export"_s);
    prompt.setLabelText(export_prompt_text(selection.label));
    prompt.setStyleSheet(STYLE + EXPORT_DIALOG_RULES);
    _style_titlebar(&prompt);
    if (prompt.exec() != QDialog::Accepted)
        return;

    // The logs are written on a worker behind a modal progress dialog, so the window keeps
    // repainting; the dialog closes when the worker is done, also after a cancel.
    // The results may stem from a folder loaded before this one: the copies go into the
    // edited-logs folder of the folder that was searched, never into another folder's. All
    // groups of one result come from the same folder.
    const QString searched =
        selection.groups.isEmpty() ? QString() : selection.groups.front().entry.log_folder;
    auto* worker = new ExportWorker(selection.groups, searched.isEmpty() ? base_path : searched,
                                    trimmed(prompt.textValue()), spam_btn->isChecked(), _env.os);
    _export_worker = worker;
    ExportResult result;
    {
        ExportProgressDialog progress(worker->progress, this);
        progress.setObjectName(u"export_progress"_s);
        progress.setStyleSheet(STYLE + GOLD_BUTTON_RULE);
        connect(worker, &ExportWorker::done, &progress,
                [&result, &progress](const ExportResult& r) {
                    result = r;
                    progress.refresh();
                    progress.accept();
                });
        Q_EMIT export_starting(&worker->progress);
        worker->start();
        progress.exec();
    }
    // The dialog, which reads the worker's progress, is gone before the worker.
    worker->wait();
    delete worker;
    // The export's read and write buffers are free now.
    give_back_free_memory();
    if (_closed)
        return;
    QMessageBox box(result.failures.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning,
                    u"Export"_s, export_result_text(result), QMessageBox::Ok, this);
    // Log paths may hold "<" or "&".
    box.setTextFormat(Qt::PlainText);
    _exec_styled(&box);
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
    auto* worker = new CharMapWorker(char_folders);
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
    QStringList row_paths;
    for (const QAbstractButton* button : _path_group->buttons())
        row_paths.append(button->property("path").toString());
    ArchivDialog dlg(known_log_folders(DEFAULT_LOG_PATH, row_paths, _env.config_file), this,
                     _env.archiv_index_file, _env.os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
