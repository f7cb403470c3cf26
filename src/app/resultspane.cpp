/*
 * Fills the right side of the main window and keeps what its view shows in step with the latest
 * request. Requests for a text, for hits, or to cover and uncover end in _show(), which replaces
 * _shown and drops what was covered. A text then appears at once, while hits go to _rows_runner,
 * which gathers the rows in the pool and hands them to the view when done; both paths end in the
 * signal shown(). The file list is filled separately by the owner; its rows carry their log's path
 * as item data, which the selection, the double-click and the menu read back.
 */
#include "app/resultspane.h"

#include "base/allocator.h"
#include "base/work.h"
#include "display/lineview.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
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

    _results_view = new LineView;
    _results_view->setObjectName(u"results_view"_s);
    _results_view->set_html(FIRST_RESULTS_HTML);
    // Recorded by hand because the first text does not pass through _show(); without it, covering
    // this text and uncovering it again would bring back nothing.
    _shown.html = FIRST_RESULTS_HTML;
    _results_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_results_view, &QWidget::customContextMenuRequested, this, &ResultsPane::_results_menu);
    _rows_runner = new WorkRunner(this, WorkRunner::Place::Pool);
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
    // Qt shares out the real height in proportion to these numbers, so the view starts with five
    // sixths (600 of 720) and the file list with one sixth.
    splitter->setSizes({600, 120});
}

ResultsPane::~ResultsPane()
{
    // Cancelled before the wait, since the build asks progress.stopped() as it goes and need not
    // finish rows that no view will show.
    _rows_runner->cancel();
    wait_for_view_jobs();
}

void ResultsPane::show_text(const QString& html)
{
    _show({html, {}, true, {}});
}

void ResultsPane::show_hits(const HitGroups& hits, bool hide_spam, const QString& term)
{
    // The null html marks the request as hits; _show() tells the two kinds apart by isNull()
    // alone, so an empty but non-null html still counts as a text.
    _show({{}, hits, hide_spam, term});
}

void ResultsPane::cover_with_text(const QString& html)
{
    // Taken before show_text(), which overwrites _shown and clears _covered, and put back after
    // it. With hits covered by text A and then by text B, the copy made for A is carried over, so
    // uncover() returns to the hits and not to A.
    const Covered covered = _covered ? *_covered : Covered{_shown, _results_view->top_row()};
    show_text(html);
    _covered = covered;
}

bool ResultsPane::uncover()
{
    if (!_covered)
        return false;
    // Moved into a local because _show() empties _covered while it still reads the request it was
    // given by reference; a reference into _covered itself would dangle there.
    const Covered covered = *std::exchange(_covered, std::nullopt);
    _show(covered.shown, covered.top_row);
    return true;
}

void ResultsPane::_show(const Shown& shown, std::optional<qsizetype> top_row)
{
    // What was shown may hold the last reference to a large result.
    release_in_background(std::exchange(_shown, shown));
    // A new request makes the covered one obsolete. cover_with_text() sets _covered again after
    // this has run, and uncover() has emptied it beforehand.
    if (_covered)
        release_in_background(*std::exchange(_covered, std::nullopt));
    if (!shown.html.isNull()) {
        // Rows still being gathered for an earlier result must not arrive later and replace the
        // text.
        _rows_runner->cancel();
        _results_view->set_marked_term({});
        _results_view->set_html(shown.html);
        // A text leaves out no log.
        Q_EMIT this->shown(0);
        return;
    }
    // The colours are drawn here, in rendering order; the rows are gathered in the background,
    // and the view keeps what it shows until they are ready.
    LineColors colors = draw_hit_colors(shown.hits, whole_result(shown.hits));
    // What the pool hands back to the GUI thread: the rows and how many logs were left out.
    struct Gathered {
        std::shared_ptr<ResultsRows> rows;
        qsizetype changed = 0;
    };
    // The work captures copies and no `this`, so it can run in the pool while the pane takes new
    // requests. Only the second function, which receives the finished rows, touches the view.
    _rows_runner->start(
        [hits = shown.hits, hide_spam = shown.hide_spam, colors = std::move(colors),
         os = _os](WorkProgress& progress) {
            QList<qsizetype> changed;
            Gathered out;
            out.rows = ResultsRows::build(hits, hide_spam, colors, os, &changed,
                                          [&progress] { return progress.stopped(); });
            out.changed = changed.size();
            return out;
        },
        [this, top_row, term = shown.term](const Gathered& gathered) {
            // Set together with the rows, not when the request is made: until now the view still
            // shows the previous content, which would otherwise get the new term's marks.
            _results_view->set_marked_term(term);
            _results_view->set_rows(gathered.rows, top_row.value_or(-1));
            Q_EMIT this->shown(gathered.changed);
        });
}

void ResultsPane::show_files(const LogEntries& files)
{
    _file_list->clear();
    for (const LogEntry& entry : files) {
        auto* item =
            new QListWidgetItem(u"  "_s + entry.date + u"  —  "_s + _os.file_name(entry.path));
        // The row's text holds only the date and the file name, so the full path is kept here for
        // everything that opens or returns a log.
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
    return _rows_runner->running();
}

QStringList ResultsPane::selected_paths() const
{
    QStringList paths;
    const QList<QListWidgetItem*> selected = _file_list->selectedItems();
    for (const QListWidgetItem* item : selected)
        paths.append(item->data(Qt::UserRole).toString());
    return paths;
}

void ResultsPane::_fill_results_menu(QMenu* menu)
{
    add_text_view_actions(menu, _results_view);
}

void ResultsPane::_results_menu(const QPoint& pos)
{
    // Owned here although the pane is its parent; otherwise each right-click would leave a menu
    // behind until the pane is destroyed. exec() returns only once the menu has closed, so it
    // lives long enough.
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_results_menu(menu.get());
    // A scroll area reports the click in coordinates of its viewport, so the viewport and not the
    // view has to map it to the screen.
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
    // An item without a stored path yields an empty string here.
    if (path.isEmpty())
        return;
    LogViewerDialog dlg(path, window(), _os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
