#include "app/resultspane.h"

#include "base/allocator.h"
#include "display/documentfeed.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// A light green: the view stands over the window's picture, whose lightest patches swallowed a
// darker one.
const QString FIRST_RESULTS_HTML = u"<div style=\"color:#9fc58b;padding:32px;font-size:14px;\">"
                                   u"Ordner auswählen und Suchbegriff eingeben.</div>"_s;

}  // namespace

ResultsPane::ResultsPane(const OsConventions& os, QWidget* parent)
    : QWidget(parent)
    , _os(os)
{
    setObjectName(u"right_panel"_s);
    auto* rv = new QVBoxLayout(this);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setHandleWidth(4);
    rv->addWidget(splitter, 1);

    _results_view = new QTextEdit;
    _results_view->setObjectName(u"results_view"_s);
    _results_view->setReadOnly(true);
    _results_view->setHtml(FIRST_RESULTS_HTML);
    _shown.html = FIRST_RESULTS_HTML;
    _results_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_results_view, &QWidget::customContextMenuRequested, this, &ResultsPane::_results_menu);
    _feed = new DocumentFeed(_results_view);
    connect(_feed, &DocumentFeed::shown, this, &ResultsPane::_on_feed_shown);
    splitter->addWidget(_results_view);

    auto* file_panel = new QWidget;
    file_panel->setObjectName(u"right_panel"_s);
    auto* fv = new QVBoxLayout(file_panel);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(0);
    auto* hint = new QLabel(u"  Dateien mit Treffern  –  Doppelklick öffnet vollständigen Log"_s);
    hint->setObjectName(u"hint"_s);
    hint->setContentsMargins(4, 4, 0, 2);
    fv->addWidget(hint);
    _file_list = new QListWidget;
    _file_list->setObjectName(u"file_list"_s);
    _file_list->setStyleSheet(u"font-size:11px;"_s);
    _file_list->setSelectionMode(QAbstractItemView::MultiSelection);
    _file_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_file_list, &QListWidget::itemDoubleClicked, this, &ResultsPane::_open_viewer);
    connect(_file_list, &QWidget::customContextMenuRequested, this, &ResultsPane::_file_list_menu);
    fv->addWidget(_file_list);
    splitter->addWidget(file_panel);
    splitter->setSizes({600, 120});
}

ResultsPane::~ResultsPane()
{
    // A document still being parsed cannot be stopped; one not yet begun is not begun.
    _feed->cancel();
    wait_for_view_jobs();
}

void ResultsPane::show_text(const QString& html)
{
    _show({html, {}, true});
}

void ResultsPane::show_hits(const HitGroups& hits, bool hide_spam)
{
    _show({{}, hits, hide_spam});
}

void ResultsPane::cover_with_text(const QString& html)
{
    const Covered covered =
        _covered ? *_covered : Covered{_shown, _results_view->verticalScrollBar()->value()};
    show_text(html);
    _covered = covered;
}

bool ResultsPane::uncover()
{
    if (!_covered)
        return false;
    const Covered covered = *std::exchange(_covered, std::nullopt);
    _show(covered.shown, covered.scrolled);
    return true;
}

void ResultsPane::_show(const Shown& shown, std::optional<int> scroll_to)
{
    // What was shown may hold the last reference to a large result.
    release_in_background(std::exchange(_shown, shown));
    if (_covered)
        release_in_background(*std::exchange(_covered, std::nullopt));
    _stop_scrolling_back();
    _scroll_to = scroll_to;
    if (!shown.html.isNull()) {
        // A text leaves out no log.
        _changed.reset();
        _feed->show_html(shown.html);
        return;
    }
    const HitGroups& hits = shown.hits;
    const bool hide_spam = shown.hide_spam;
    // The colours are drawn here, in rendering order; the document is written in the
    // background, and the view keeps what it shows until it is ready.
    const ViewCut cut = cut_for_view(hits, _max_shown_lines);
    LineColors colors = draw_hit_colors(hits, cut);
    auto changed = std::make_shared<QList<qsizetype>>();
    _changed = changed;
    _feed->show_document([hits, cut, hide_spam, colors = std::move(colors), os = _os,
                          changed](QTextDocument& doc, const std::function<bool()>& overtaken) {
        fill_results_document(doc, hits, cut, hide_spam, colors, os, changed.get(), overtaken);
    });
}

void ResultsPane::show_files(const LogEntries& files)
{
    _file_list->clear();
    for (const LogEntry& entry : files) {
        auto* item =
            new QListWidgetItem(u"  "_s + entry.date + u"  —  "_s + _os.file_name(entry.path));
        item->setData(Qt::UserRole, entry.path);
        _file_list->addItem(item);
    }
    // The list lays its rows out on a timer of its own, after the window is drawn; drawn a
    // turn later than the view, the list would lag behind it.
    _file_list->doItemsLayout();
}

void ResultsPane::clear_files()
{
    _file_list->clear();
}

void ResultsPane::clear_file_selection()
{
    _file_list->clearSelection();
}

bool ResultsPane::pending() const
{
    return _feed->pending();
}

QStringList ResultsPane::selected_paths() const
{
    QStringList paths;
    const QList<QListWidgetItem*> selected = _file_list->selectedItems();
    for (const QListWidgetItem* item : selected)
        paths.append(item->data(Qt::UserRole).toString());
    return paths;
}

void ResultsPane::_on_feed_shown()
{
    if (const std::optional<int> position = std::exchange(_scroll_to, std::nullopt))
        _scroll_back(*position);
    Q_EMIT shown(_changed ? _changed->size() : 0);
}

void ResultsPane::_scroll_back(int position)
{
    QScrollBar* bar = _results_view->verticalScrollBar();
    bar->setValue(position);
    if (bar->value() == position)
        return;
    _scroll_growing = connect(bar, &QScrollBar::rangeChanged, this, [this, bar, position] {
        bar->setValue(position);
        if (bar->value() == position)
            _stop_scrolling_back();
    });
    // Once the user scrolls, the view stays where the user put it.
    _scroll_by_user =
        connect(bar, &QAbstractSlider::actionTriggered, this, &ResultsPane::_stop_scrolling_back);
}

void ResultsPane::_stop_scrolling_back()
{
    disconnect(_scroll_growing);
    disconnect(_scroll_by_user);
}

void ResultsPane::_fill_results_menu(QMenu* menu)
{
    add_text_view_actions(menu, _results_view);
}

void ResultsPane::_results_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_results_menu(menu.get());
    menu->exec(_results_view->viewport()->mapToGlobal(pos));
}

void ResultsPane::_fill_file_list_menu(QMenu* menu, QListWidgetItem* item)
{
    if (item) {
        // A scan that ends while the menu is open refills the list, so the item may be gone
        // by the time the entry is chosen; its path is not.
        menu->addAction(u"Log öffnen"_s, this,
                        [this, path = item->data(Qt::UserRole)] { _open_log(path.toString()); });
        menu->addSeparator();
    }
    menu->addAction(u"Alle markieren"_s, _file_list, &QListWidget::selectAll);
    menu->addAction(u"Auswahl aufheben"_s, _file_list, &QListWidget::clearSelection);
}

void ResultsPane::_file_list_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_file_list_menu(menu.get(), _file_list->itemAt(pos));
    menu->exec(_file_list->viewport()->mapToGlobal(pos));
}

void ResultsPane::_open_viewer(QListWidgetItem* item)
{
    if (item)
        _open_log(item->data(Qt::UserRole).toString());
}

void ResultsPane::_open_log(const QString& path)
{
    if (path.isEmpty())
        return;
    LogViewerDialog dlg(path, window(), _os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
