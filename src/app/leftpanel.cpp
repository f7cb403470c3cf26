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
    folder_list = new QListWidget;
    folder_list->setSelectionMode(QAbstractItemView::MultiSelection);
    folder_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(folder_list, &QWidget::customContextMenuRequested, this, &LeftPanel::_folder_list_menu);
    lv->addWidget(folder_list);

    auto* select_row = new QHBoxLayout;
    auto* btn_all = fixed_height_button(u"Alle"_s, 24);
    auto* btn_none = fixed_height_button(u"Keine"_s, 24);
    connect(btn_all, &QPushButton::clicked, folder_list, &QListWidget::selectAll);
    connect(btn_none, &QPushButton::clicked, folder_list, &QListWidget::clearSelection);
    select_row->addWidget(btn_all);
    select_row->addWidget(btn_none);
    lv->addLayout(select_row);

    add_section(lv, u"SUCHE"_s);
    search_panel = new SearchPanel(
        {u"Suchbegriff..."_s, u"Suche zurücksetzen"_s, {u"Char"_s, u"Text"_s, u"Alles"_s}});
    search_panel->enable_refine(false);
    lv->addWidget(search_panel);

    scan_progress = new QProgressBar;
    scan_progress->setTextVisible(false);
    scan_progress->setFixedHeight(4);
    scan_progress->setStyleSheet(
        u"QProgressBar { background: rgba(20,30,15,160); border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background: #c8a84b; border-radius: 2px; }"_s);
    scan_progress->hide();
    search_panel->add_below_status(scan_progress);
    search_panel->add_below_status(divider());
    search_panel->add_below_status(section_label(u"VERLAUF / VERFEINERN"_s));

    lv->addWidget(divider());

    btn_export = new QPushButton(u"💾  Exportieren"_s);
    btn_export->setObjectName(u"accent"_s);
    btn_export->setEnabled(false);
    lv->addWidget(btn_export);

    btn_charlist = new QPushButton(u"📋  Charakterliste"_s);
    lv->addWidget(btn_charlist);

    btn_archiv = new QPushButton(u"📖  Archiv-Ansicht"_s);
    lv->addWidget(btn_archiv);

    spam_btn = new QPushButton(spam_toggle_text(true));
    spam_btn->setCheckable(true);
    spam_btn->setChecked(true);
    spam_btn->setToolTip(u"Dialog-Spam ausblenden/anzeigen"_s);
    // Connected before the owner's handler, so the text has changed when that runs.
    connect(spam_btn, &QPushButton::clicked, this,
            [this] { spam_btn->setText(spam_toggle_text(spam_btn->isChecked())); });
    lv->addWidget(spam_btn);

    lv->addStretch();
}

QStringList LeftPanel::selected_folders() const
{
    QStringList selected;
    const QList<QListWidgetItem*> items = folder_list->selectedItems();
    for (const QListWidgetItem* item : items)
        selected.append(item->text());
    return selected;
}

void LeftPanel::start_progress(qsizetype total)
{
    scan_progress->setRange(0, bar_value(total));
    scan_progress->setValue(0);
    scan_progress->show();
}

void LeftPanel::show_progress(qsizetype done)
{
    scan_progress->setValue(std::min(bar_value(done), scan_progress->maximum()));
}

void LeftPanel::end_progress()
{
    scan_progress->setValue(scan_progress->maximum());
    scan_progress->hide();
}

void LeftPanel::_folder_list_menu(const QPoint& pos)
{
    // The menu takes the window's look, as every context menu does.
    const std::unique_ptr<QMenu> menu(make_context_menu(window()));
    menu->addAction(u"Alle auswählen"_s, folder_list, &QListWidget::selectAll);
    menu->addAction(u"Auswahl aufheben"_s, folder_list, &QListWidget::clearSelection);
    menu->exec(folder_list->mapToGlobal(pos));
}

}  // namespace qm
