#include "app/resultspane.h"

#include "display/documentfeed.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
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

    results_view = new QTextEdit;
    results_view->setReadOnly(true);
    results_view->setHtml(FIRST_RESULTS_HTML);
    results_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(results_view, &QWidget::customContextMenuRequested, this, &ResultsPane::results_menu);
    _feed = new DocumentFeed(results_view);
    connect(_feed, &DocumentFeed::shown, this, &ResultsPane::_on_feed_shown);
    splitter->addWidget(results_view);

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
    connect(file_list, &QListWidget::itemDoubleClicked, this, &ResultsPane::open_viewer);
    connect(file_list, &QWidget::customContextMenuRequested, this, &ResultsPane::file_list_menu);
    fv->addWidget(file_list);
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
    _feed->show_html(html);
}

// The colours are drawn here, in rendering order; the document is written in the background,
// and the view keeps what it shows until it is ready.
void ResultsPane::show_hits(const HitGroups& hits, bool hide_spam, std::optional<LogEntries> files)
{
    if (files)
        _step_files = std::move(files);
    const ViewCut cut = cut_for_view(hits, max_shown_lines);
    LineColors colors = draw_hit_colors(hits, cut);
    auto changed = std::make_shared<QList<qsizetype>>();
    _changed = changed;
    _feed->show_document([hits, cut, hide_spam, colors = std::move(colors), os = _os,
                          changed](QTextDocument& doc, const std::function<bool()>& overtaken) {
        fill_results_document(doc, hits, cut, hide_spam, colors, os, changed.get(), overtaken);
    });
}

bool ResultsPane::take_step()
{
    if (!_step_files)
        return false;
    file_list->clear();
    for (const LogEntry& entry : std::as_const(*_step_files)) {
        auto* item =
            new QListWidgetItem(u"  "_s + entry.date + u"  —  "_s + _os.file_name(entry.path));
        item->setData(Qt::UserRole, entry.path);
        file_list->addItem(item);
    }
    _step_files.reset();
    return true;
}

void ResultsPane::drop_step()
{
    _step_files.reset();
    _changed.reset();
}

bool ResultsPane::pending() const
{
    return _feed->pending();
}

QStringList ResultsPane::selected_paths() const
{
    QStringList paths;
    const QList<QListWidgetItem*> selected = file_list->selectedItems();
    for (const QListWidgetItem* item : selected)
        paths.append(item->data(Qt::UserRole).toString());
    return paths;
}

void ResultsPane::_on_feed_shown()
{
    Q_EMIT shown(_step_files.has_value(), _changed ? _changed->size() : 0);
}

void ResultsPane::fill_results_menu(QMenu* menu)
{
    add_text_view_actions(menu, results_view);
}

void ResultsPane::results_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    fill_results_menu(menu.get());
    menu->exec(results_view->viewport()->mapToGlobal(pos));
}

void ResultsPane::fill_file_list_menu(QMenu* menu, QListWidgetItem* item)
{
    if (item) {
        // A scan that ends while the menu is open refills the list, so the item may be gone
        // by the time the entry is chosen; its path is not.
        menu->addAction(u"Log öffnen"_s, this,
                        [this, path = item->data(Qt::UserRole)] { open_log(path.toString()); });
        menu->addSeparator();
    }
    menu->addAction(u"Alle markieren"_s, file_list, &QListWidget::selectAll);
    menu->addAction(u"Auswahl aufheben"_s, file_list, &QListWidget::clearSelection);
}

void ResultsPane::file_list_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    fill_file_list_menu(menu.get(), file_list->itemAt(pos));
    menu->exec(file_list->viewport()->mapToGlobal(pos));
}

void ResultsPane::open_viewer(QListWidgetItem* item)
{
    if (item)
        open_log(item->data(Qt::UserRole).toString());
}

void ResultsPane::open_log(const QString& path)
{
    if (path.isEmpty())
        return;
    LogViewerDialog dlg(path, window(), _os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
