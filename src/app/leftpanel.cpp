/*
 * Builds the column of folder list, search panel and buttons, and turns clicks into signals
 * without searching or reading a log itself. The folder names come in through set_folders() and go
 * out again as the texts of the selected items, so the list widget itself holds the selection. The
 * spam toggle likewise keeps its state in the button's checked flag. A scan's progress runs from
 * start_progress() through show_progress() to end_progress(); the first sets the range that the
 * second clamps to.
 */
#include "app/leftpanel.h"

#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

QPushButton* fixed_height_button(const QString& text, int height)
{
    auto* button = new QPushButton(text);
    button->setFixedHeight(height);
    return button;
}

// QProgressBar counts in int, while the file counts are qsizetype. A count of 3,000,000,000
// becomes 2,147,483,647 here, where a plain cast would turn it negative.
int bar_value(qsizetype n)
{
    return int(std::min<qsizetype>(n, INT_MAX));
}

}  // namespace

LeftPanel::LeftPanel(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* lv = make_left_panel(this, 250, 8);

    lv->addWidget(section_label(u"ORDNER"_s));
    _folder_list = new QListWidget;
    _folder_list->setObjectName(u"folder_list"_s);
    // Each click toggles one folder without a modifier key, and selectAll can mark more than one.
    _folder_list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Without this policy the list never emits customContextMenuRequested, and _folder_list_menu()
    // would not run.
    _folder_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_folder_list, &QWidget::customContextMenuRequested, this,
            &LeftPanel::_folder_list_menu);
    lv->addWidget(_folder_list);

    auto* select_row = new QHBoxLayout;
    auto* btn_all = fixed_height_button(u"Alle"_s, 24);
    auto* btn_none = fixed_height_button(u"Keine"_s, 24);
    connect(btn_all, &QPushButton::clicked, _folder_list, &QListWidget::selectAll);
    connect(btn_none, &QPushButton::clicked, _folder_list, &QListWidget::clearSelection);
    select_row->addWidget(btn_all);
    select_row->addWidget(btn_none);
    lv->addLayout(select_row);

    add_section(lv, u"SUCHE"_s);
    _search_panel = new SearchPanel(
        {u"Suchbegriff..."_s, u"Suche zurücksetzen"_s, {u"Char"_s, u"Text"_s, u"Alles"_s}, true});
    // Refinement needs the hits of an earlier search, so it stays closed until the owner opens it.
    _search_panel->enable_refine(false);
    lv->addWidget(_search_panel);

    _scan_progress = new QProgressBar;
    _scan_progress->setObjectName(u"scan_progress"_s);
    _scan_progress->setTextVisible(false);
    _scan_progress->setFixedHeight(4);
    _scan_progress->setStyleSheet(
        u"QProgressBar { background: rgba(20,30,15,160); border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background: #c8a84b; border-radius: 2px; }"_s);
    _scan_row = new QWidget;
    _scan_row->setObjectName(u"scan_row"_s);
    auto* scan_row = new QHBoxLayout(_scan_row);
    scan_row->setContentsMargins(0, 0, 0, 0);
    scan_row->addWidget(_scan_progress, 1, Qt::AlignVCenter);
    auto* cancel = new QPushButton(u"Abbrechen"_s);
    cancel->setObjectName(u"scan_cancel"_s);
    cancel->setToolTip(u"Suche abbrechen (Esc)"_s);
    cancel->setAutoDefault(false);
    cancel->setFixedHeight(22);
    connect(cancel, &QPushButton::clicked, this, &LeftPanel::cancel_scan_clicked);
    scan_row->addWidget(cancel);
    // Both are hidden explicitly, or they would appear together with the panel; start_progress()
    // has to show both again.
    _scan_progress->hide();
    _scan_row->hide();
    _search_panel->add_below_status(_scan_row);
    _search_panel->add_below_status(divider());
    _search_panel->add_below_status(section_label(u"VERLAUF / VERFEINERN"_s));

    lv->addWidget(divider());

    _btn_export = new QPushButton(u"💾  Exportieren"_s);
    _btn_export->setObjectName(u"accent"_s);
    _btn_export->setEnabled(false);
    connect(_btn_export, &QPushButton::clicked, this, &LeftPanel::export_clicked);
    lv->addWidget(_btn_export);

    _btn_charlist = new QPushButton(u"📋  Charakterliste"_s);
    _btn_charlist->setObjectName(u"btn_charlist"_s);
    connect(_btn_charlist, &QPushButton::clicked, this, &LeftPanel::charlist_clicked);
    lv->addWidget(_btn_charlist);

    _btn_archiv = new QPushButton(u"📖  Archiv-Ansicht"_s);
    _btn_archiv->setObjectName(u"btn_archiv"_s);
    connect(_btn_archiv, &QPushButton::clicked, this, &LeftPanel::archiv_clicked);
    lv->addWidget(_btn_archiv);

    auto* btn_history = new QPushButton(u"📅  Spielverlauf"_s);
    btn_history->setObjectName(u"btn_history"_s);
    connect(btn_history, &QPushButton::clicked, this, &LeftPanel::history_clicked);
    lv->addWidget(btn_history);

    auto* btn_live = new QPushButton(u"📡  Live"_s);
    btn_live->setObjectName(u"btn_live"_s);
    btn_live->setToolTip(u"Das Chat-Log, das das Spiel gerade schreibt, mitlesen (Strg+L)"_s);
    // The empty name says that no single folder was picked, so the main window falls back to the
    // list's selection. The lambda also drops the bool that clicked carries.
    connect(btn_live, &QPushButton::clicked, this, [this] { Q_EMIT live_clicked({}); });
    lv->addWidget(btn_live);

    _spam_btn = new QPushButton(spam_toggle_text(true));
    _spam_btn->setCheckable(true);
    _spam_btn->setChecked(true);
    _spam_btn->setToolTip(u"Dialog-Spam ausblenden/anzeigen"_s);
    _spam_btn->setObjectName(u"spam_btn"_s);
    // The text changes before the owner hears of the click.
    connect(_spam_btn, &QPushButton::clicked, this, [this] {
        _spam_btn->setText(spam_toggle_text(_spam_btn->isChecked()));
        Q_EMIT spam_clicked();
    });
    lv->addWidget(_spam_btn);

    lv->addStretch();
}

// Clearing deletes the old items and with them the selection. An empty `names` just leaves the
// list empty, as the main window does before it reads a folder.
void LeftPanel::set_folders(const QStringList& names)
{
    _folder_list->clear();
    _folder_list->addItems(names);
}

void LeftPanel::enable_export(bool on)
{
    _btn_export->setEnabled(on);
}

void LeftPanel::enable_charlist(bool on)
{
    _btn_charlist->setEnabled(on);
}

bool LeftPanel::hide_spam() const
{
    return _spam_btn->isChecked();
}

// Gives back the texts as set_folders() received them, which the main window matches against its
// own folder names. The result is empty when nothing is selected.
QStringList LeftPanel::selected_folders() const
{
    QStringList selected;
    const QList<QListWidgetItem*> items = _folder_list->selectedItems();
    for (const QListWidgetItem* item : items)
        selected.append(item->text());
    return selected;
}

// Starts again from zero, since end_progress() left the bar full. A total of 0 gives the range 0
// to 0, which Qt draws as a busy bar.
void LeftPanel::start_progress(qsizetype total)
{
    _scan_progress->setRange(0, bar_value(total));
    _scan_progress->setValue(0);
    _scan_progress->show();
    _scan_row->show();
}

void LeftPanel::show_progress(qsizetype done)
{
    // Qt ignores a value outside the range, so the bar would stand still; with a maximum of 40, a
    // count of 41 is shown as 40.
    _scan_progress->setValue(std::min(bar_value(done), _scan_progress->maximum()));
}

// Also runs when a scan is stopped, so a full bar does not mean that every file was read.
void LeftPanel::end_progress()
{
    _scan_progress->setValue(_scan_progress->maximum());
    _scan_progress->hide();
    _scan_row->hide();
}

void LeftPanel::_folder_list_menu(const QPoint& pos)
{
    // The menu takes the window's look, as every context menu does.
    const std::unique_ptr<QMenu> menu(make_context_menu(window()));
    // A click below the last item finds none, and the menu then offers only the two selection
    // entries.
    if (const QListWidgetItem* item = _folder_list->itemAt(pos)) {
        // The name is copied into the lambda because the item may be deleted by set_folders()
        // while the menu is open.
        menu->addAction(u"📡  Live mitlesen"_s, this,
                        [this, folder = item->text()] { Q_EMIT live_clicked(folder); });
        menu->addSeparator();
    }
    menu->addAction(u"Alle auswählen"_s, _folder_list, &QListWidget::selectAll);
    menu->addAction(u"Auswahl aufheben"_s, _folder_list, &QListWidget::clearSelection);
    // Blocks until the menu closes, so the menu may be destroyed on return.
    menu->exec(_folder_list->mapToGlobal(pos));
}

}  // namespace qm
