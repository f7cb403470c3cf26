#include "app/mainwindow.h"

#include "app/config.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "archive/archivdialog.h"
#include "logs/logindex.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QString FIRST_RESULTS_HTML =
    u"<div style=\"color:rgba(80,120,60,150);padding:32px;font-size:14px;\">"
    u"Ordner auswählen und Suchbegriff eingeben.</div>"_s;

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
        auto* radio = new QRadioButton(label);
        radio->setToolTip(path);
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
    save_config(_env.config_file, recent, _env.os);
    _refresh_path_radios(recent, path);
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
        save_config(_env.config_file, recent, _env.os);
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
        _index_failure = message;
        lbl_status->setText(message);
        return;
    }
    // A failure shown before is stale once a folder could be read; any other status text,
    // such as that of a search, stays.
    if (!_index_failure.isNull() && lbl_status->text() == _index_failure)
        lbl_status->clear();
    _index_failure.clear();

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

// ---- Operations that the search, export, archive and character list bring ----------------------

void MainWindow::_do_search() {}
void MainWindow::_reset() {}
void MainWindow::_do_refine() {}
void MainWindow::_toggle_spam() {}
void MainWindow::_do_export() {}
void MainWindow::_do_charlist() {}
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
