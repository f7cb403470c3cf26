#include "archive/archivdialog.h"

#include "app/theme.h"
#include "app/widgets.h"
#include "archive/archiverename.h"
#include "archive/export.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QString TREE_STYLE =
    u"QTreeWidget { background: rgba(5, 18, 8, 160); border: 1px solid rgba(70, 110, 55, 150); "
    u"color: #d4e8cc; font-size: 12px; } "
    u"QTreeWidget::item { padding: 2px 4px; } "
    u"QTreeWidget::item:selected { background: rgba(30,80,25,200); color:#a8e890; }"_s;

const QColor CHARACTER_COLOR(0xc8, 0xa8, 0x4b);
const QColor FILE_COLOR(0xe6, 0xe6, 0xe6);

QString path_of(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QList<QRadioButton*> add_mode_row(QVBoxLayout* panel, QButtonGroup* group)
{
    auto* row = new QHBoxLayout;
    QList<QRadioButton*> buttons;
    int id = 0;
    for (const QString& mode : {u"Charakter"_s, u"Text"_s, u"Alles"_s}) {
        auto* button = new QRadioButton(mode);
        button->setProperty("mode", mode);
        group->addButton(button, id++);
        row->addWidget(button);
        buttons.append(button);
    }
    panel->addLayout(row);
    return buttons;
}

QString checked_mode(const QButtonGroup* group, const QString& fallback)
{
    const QAbstractButton* checked = group->checkedButton();
    return checked ? checked->property("mode").toString() : fallback;
}

}  // namespace

ArchivDialog::ArchivDialog(const QStringList& all_paths, QWidget* parent, const QString& index_file,
                           const OsConventions& os)
    : QDialog(parent)
    , _all_paths(all_paths)
    , _index_file(index_file.isEmpty() ? default_archiv_index_path() : index_file)
    , _os(os)
{
    _build_ui();
    _try_load_saved();
}

QString ArchivDialog::default_archiv_index_path()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(ARCHIV_INDEX_FILE_NAME.toString());
}

void ArchivDialog::_build_ui()
{
    setWindowTitle(u"Archiv \u2013 Bearbeitete Logs"_s);
    resize(1200, 820);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(3);
    outer->addWidget(splitter);

    auto* left = new QWidget;
    left->setObjectName(u"left_panel"_s);
    left->setFixedWidth(300);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(6, 6, 6, 6);
    lv->setSpacing(4);

    btn_build = new QPushButton(u"🔄  Archiv erstellen"_s);
    btn_build->setObjectName(u"primary"_s);
    lv->addWidget(btn_build);

    lbl_info = new QLabel(ARCHIV_INFO_EMPTY.toString());
    lbl_info->setObjectName(u"hint"_s);
    lbl_info->setWordWrap(true);
    lv->addWidget(lbl_info);

    lv->addWidget(divider());
    lv->addWidget(section_label(u"SUCHE"_s));

    auto* search_row = new QHBoxLayout;
    search_input = new QLineEdit;
    search_input->setPlaceholderText(u"Suchen..."_s);
    search_row->addWidget(search_input);
    btn_reset = new QPushButton(u"X"_s);
    btn_reset->setFixedSize(32, 26);
    btn_reset->setStyleSheet(u"color:#ff6b6b;border-color:#ff6b6b;font-weight:bold;"_s);
    search_row->addWidget(btn_reset);
    lv->addLayout(search_row);

    _mode_group = new QButtonGroup(this);
    _mode_group->setExclusive(true);
    _mode_buttons = add_mode_row(lv, _mode_group);
    _mode_buttons.front()->setChecked(true);

    btn_search = new QPushButton(u"🔍  Suchen"_s);
    btn_search->setObjectName(u"primary"_s);
    lv->addWidget(btn_search);

    lbl_status = new QLabel;
    lbl_status->setObjectName(u"status"_s);
    lbl_status->setWordWrap(true);
    lv->addWidget(lbl_status);

    auto* history = new QWidget;
    _history_layout = new QVBoxLayout(history);
    _history_layout->setContentsMargins(0, 0, 0, 0);
    _history_layout->setSpacing(2);
    lv->addWidget(history);

    refine_input = new QLineEdit;
    refine_input->setPlaceholderText(u"Verfeinern..."_s);
    lv->addWidget(refine_input);

    _refine_mode_group = new QButtonGroup(this);
    _refine_mode_group->setExclusive(true);
    _refine_mode_buttons = add_mode_row(lv, _refine_mode_group);
    _refine_mode_buttons.back()->setChecked(true);

    btn_refine = new QPushButton(u"↳  Verfeinern"_s);
    lv->addWidget(btn_refine);

    lv->addWidget(divider());
    lv->addWidget(section_label(u"CHARAKTERE"_s));

    tree = new QTreeWidget;
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setStyleSheet(TREE_STYLE);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    lv->addWidget(tree, 1);

    view = new QTextEdit;
    view->setReadOnly(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setHtml(ARCHIV_PANE_START.toString());

    splitter->addWidget(left);
    splitter->addWidget(view);
    splitter->setSizes({300, 900});

    _enable_search(false);
    _enable_refine(false);

    auto* close_shortcut = new QShortcut(QKeySequence(u"Ctrl+W"_s), this);
    connect(close_shortcut, &QShortcut::activated, this, &QWidget::close);

    connect(btn_build, &QPushButton::clicked, this, &ArchivDialog::_build_archiv);
    connect(search_input, &QLineEdit::returnPressed, this, &ArchivDialog::_do_search);
    connect(btn_search, &QPushButton::clicked, this, &ArchivDialog::_do_search);
    connect(btn_reset, &QPushButton::clicked, this, &ArchivDialog::_reset_search);
    connect(refine_input, &QLineEdit::returnPressed, this, &ArchivDialog::_do_refine);
    connect(btn_refine, &QPushButton::clicked, this, &ArchivDialog::_do_refine);
    connect(tree, &QTreeWidget::itemClicked, this, &ArchivDialog::_on_click);
    connect(tree, &QWidget::customContextMenuRequested, this, &ArchivDialog::_archiv_tree_menu);
    connect(view, &QWidget::customContextMenuRequested, this, &ArchivDialog::_archiv_view_menu);
}

void ArchivDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

void ArchivDialog::_enable_search(bool on)
{
    search_input->setEnabled(on);
    btn_search->setEnabled(on);
    for (QRadioButton* button : std::as_const(_mode_buttons))
        button->setEnabled(on);
}

void ArchivDialog::_enable_refine(bool on)
{
    refine_input->setEnabled(on);
    btn_refine->setEnabled(on);
    for (QRadioButton* button : std::as_const(_refine_mode_buttons))
        button->setEnabled(on);
}

// ---- Index, build and tree --------------------------------------------------------------------

void ArchivDialog::_try_load_saved()
{
    std::optional<ArchivIndex> index = load_archiv_index(_index_file);
    if (!index)
        return;
    _archiv_data = std::move(index->data);
    lbl_info->setText(archiv_info_text(index->built, _archiv_data));
    _rebuild_tree(_archiv_data);
    _enable_search(true);
}

QString ArchivDialog::_save_index(const QString& built)
{
    const std::optional<FileFailure> failure =
        save_archiv_index(_index_file, built, _archiv_data, _os);
    return failure ? index_failure_text(*failure) : QString();
}

void ArchivDialog::_show_errors(const QStringList& messages)
{
    QStringList shown;
    for (const QString& message : messages)
        if (!message.isEmpty())
            shown.append(message);
    if (shown.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, u"Fehler"_s, shown.join(u"\n\n"_s), QMessageBox::Ok,
                    this);
    box.setObjectName(u"archiv_errors"_s);
    _exec_styled(&box);
}

void ArchivDialog::_build_archiv()
{
    _content_cache.clear();
    ArchivBuild build = build_archiv(_all_paths, _os);
    _archiv_data = std::move(build.data);
    const QString now = archiv_time_text();
    lbl_info->setText(archiv_info_text(now, _archiv_data));
    _rebuild_tree(_archiv_data);
    _enable_search(true);

    _search.clear();
    _rebuild_history_buttons();
    lbl_status->clear();

    const QString index_error = _save_index(now);
    _show_errors(
        {build.failures.isEmpty() ? QString() : listing_failure_text(build.failures), index_error});
}

void ArchivDialog::_rebuild_tree(const ArchivData& data)
{
    tree->clear();
    for (const ArchivCharacter* character : data.sorted_characters()) {
        auto* top = new QTreeWidgetItem(tree, {character->name});
        top->setForeground(0, CHARACTER_COLOR);
        for (const ArchivEntry& entry : character->entries) {
            auto* child = new QTreeWidgetItem(top, {entry.label});
            child->setForeground(0, FILE_COLOR);
            child->setData(0, Qt::UserRole, entry.path);
        }
    }
}

// ---- Context menus and rename ------------------------------------------------------------------

QMenu* ArchivDialog::_make_tree_menu(const QPoint& pos)
{
    QMenu* menu = make_context_menu(this);
    QTreeWidgetItem* under = tree->itemAt(pos);
    QList<QTreeWidgetItem*> selected_files;
    for (QTreeWidgetItem* item : tree->selectedItems())
        if (!path_of(item).isEmpty())
            selected_files.append(item);

    if (!path_of(under).isEmpty()) {
        menu->addAction(u"Im Log-Viewer öffnen"_s, this, [this, under] { _on_click(under, 0); });
        menu->addSeparator();
        if (selected_files.size() > 1)
            menu->addAction(rename_menu_text(selected_files.size()), this,
                            [this, selected_files] { _rename_entry(selected_files); });
        else
            menu->addAction(rename_menu_text(1), this, [this, under] { _rename_entry({under}); });
        menu->addSeparator();
    }
    menu->addAction(u"Alle aufklappen"_s, tree, &QTreeWidget::expandAll);
    menu->addAction(u"Alle einklappen"_s, tree, &QTreeWidget::collapseAll);
    return menu;
}

void ArchivDialog::_archiv_tree_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(_make_tree_menu(pos));
    menu->exec(tree->viewport()->mapToGlobal(pos));
}

void ArchivDialog::_archiv_view_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    menu->addAction(u"Kopieren"_s, view, &QTextEdit::copy);
    menu->addAction(u"Alles auswählen"_s, view, &QTextEdit::selectAll);
    menu->exec(view->viewport()->mapToGlobal(pos));
}

void ArchivDialog::_rename_entry(const QList<QTreeWidgetItem*>& items)
{
    if (items.isEmpty() || path_of(items.front()).isEmpty())
        return;
    QStringList paths;
    for (const QTreeWidgetItem* item : items)
        if (const QString path = path_of(item); !path.isEmpty())
            paths.append(path);

    QInputDialog prompt(this);
    prompt.setObjectName(u"rename_prompt"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(RENAME_DIALOG_TITLE.toString());
    prompt.setLabelText(rename_prompt_text(paths, _os));
    prompt.setTextValue(rename_prefill(file_stem(_os.file_name(paths.front()))));
    prompt.setStyleSheet(STYLE + GOLD_BUTTON_RULE);
    QTimer::singleShot(0, &prompt, [&prompt] { _style_titlebar(&prompt); });
    if (prompt.exec() != QDialog::Accepted)
        return;

    const RenameResult result = rename_copies(paths, prompt.textValue(), _os);
    // Every item of the copy follows, not only the clicked ones; a path stands once in the tree.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem* child = top->child(j);
            const QString path = path_of(child);
            for (const RenamedCopy& copy : result.renamed) {
                if (copy.old_path == path) {
                    child->setText(0, copy.label);
                    child->setData(0, Qt::UserRole, copy.new_path);
                    break;
                }
            }
        }
    }
    follow_renames(result.renamed, _archiv_data, _search, _content_cache);

    const QString index_error = _save_index(archiv_time_text());
    _show_errors(
        {result.errors.isEmpty() ? QString() : rename_error_text(result.errors), index_error});
}

// ---- Search, refinement, history and reading pane ----------------------------------------------

QString ArchivDialog::_mode() const
{
    return checked_mode(_mode_group, u"Charakter"_s);
}

QString ArchivDialog::_refine_mode() const
{
    return checked_mode(_refine_mode_group, u"Alles"_s);
}

void ArchivDialog::_do_search()
{
    switch (_search.search(search_input->text(), _mode(), _archiv_data, _content_cache)) {
    case SearchOutcome::Ignored:
        return;
    case SearchOutcome::NoHits:
        _rebuild_history_buttons();
        lbl_status->setText(ARCHIV_NO_HITS.toString());
        return;
    case SearchOutcome::Hits:
        break;
    }
    const ArchiveSearchStep* step = _search.last_step();
    lbl_status->setText(archiv_status_text(step->count));
    _rebuild_tree(step->data);
    _rebuild_history_buttons();
    _enable_refine(true);
    search_input->clear();
}

void ArchivDialog::_do_refine()
{
    switch (_search.refine(refine_input->text(), _refine_mode(), _content_cache)) {
    case SearchOutcome::Ignored:
        return;
    case SearchOutcome::NoHits:
        lbl_status->setText(ARCHIV_NO_HITS.toString());
        return;
    case SearchOutcome::Hits:
        break;
    }
    const ArchiveSearchStep* step = _search.last_step();
    lbl_status->setText(archiv_status_text(step->count));
    _rebuild_tree(step->data);
    _rebuild_history_buttons();
    refine_input->clear();
}

void ArchivDialog::_reset_search()
{
    _search.clear();
    _rebuild_history_buttons();
    lbl_status->clear();
    search_input->clear();
    refine_input->clear();
    _enable_refine(false);
    if (!_archiv_data.isEmpty())
        _rebuild_tree(_archiv_data);
}

void ArchivDialog::_rebuild_history_buttons()
{
    // A button may be removed from within its own click handler, so it goes only once control
    // is back in the event loop.
    while (QLayoutItem* item = _history_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QStringList texts = _search.history_texts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* button = new QPushButton(texts[i]);
        button->setStyleSheet(u"text-align:left;color:rgba(160,200,140,200);"_s);
        connect(button, &QPushButton::clicked, this, [this, i] { _restore(i); });
        _history_layout->addWidget(button);
    }
}

void ArchivDialog::_restore(qsizetype idx)
{
    const ArchiveSearchStep* step = _search.restore(idx);
    if (!step)
        return;
    lbl_status->setText(archiv_status_text(step->count));
    _rebuild_tree(step->data);
    _rebuild_history_buttons();
}

void ArchivDialog::_on_click(QTreeWidgetItem* item, int /*col*/)
{
    const QString path = path_of(item);
    if (path.isEmpty())
        return;
    view->setHtml(archive_pane_html(path, _os));
}

}  // namespace qm
