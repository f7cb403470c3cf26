#include "app/resultspane.h"

#include "base/allocator.h"
#include "base/work.h"
#include "display/lineview.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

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
    _shown.html = FIRST_RESULTS_HTML;
    _results_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_results_view, &QWidget::customContextMenuRequested, this, &ResultsPane::_results_menu);
    connect(_results_view, &LineView::row_double_clicked, this, &ResultsPane::_open_row);
    _rows_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    splitter->addWidget(_results_view);

    // Wherever the focus is in the window, the search field included: no line edit of the
    // window uses these keys. Lists and date fields move with them; there they keep them.
    const auto add_group_key = [this](QKeyCombination key, int direction) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key, direction] {
            QWidget* focus = QApplication::focusWidget();
            for (QWidget* w = focus; w && w != window(); w = w->parentWidget()) {
                if (w == _results_view)
                    break;
                if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
                    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
                    QCoreApplication::sendEvent(focus, &press);
                    return;
                }
            }
            step_group(direction);
        });
    };
    add_group_key(Qt::ControlModifier | Qt::Key_Down, 1);
    add_group_key(Qt::ControlModifier | Qt::Key_Up, -1);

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
    // The same result shown again (the spam toggle): the place at the top stays.
    std::optional<std::pair<qint32, qint32>> place;
    // The logs read for the rows shown, when the new rows are of the same result.
    std::shared_ptr<const RowsFetched> kept_lines;
    const auto* rows_shown = dynamic_cast<const ResultsRows*>(_results_view->rows());
    if (rows_shown && rows_shown->size() > 0 && shown.html.isNull() &&
        rows_shown->holds(shown.hits)) {
        kept_lines = rows_shown->kept_groups();
        if (!top_row) {
            const ResultsRows::Ref& top = rows_shown->ref(_results_view->top_row());
            place = {top.group, top.position};
        }
    }
    // What was shown may hold the last reference to a large result.
    release_in_background(std::exchange(_shown, shown));
    if (_covered)
        release_in_background(*std::exchange(_covered, std::nullopt));
    if (!shown.html.isNull()) {
        _rows_runner->cancel();
        _results_view->set_marked_term({});
        _results_view->set_html(shown.html);
        // A text leaves out no log.
        Q_EMIT this->shown(0);
        return;
    }
    // The colours are drawn here, in rendering order; the rows are gathered in the background,
    // and the view keeps what it shows until they are ready. Only the first showing of a
    // result reads its logs.
    SpeakerColors colors = draw_hit_colors(shown.hits);
    struct Gathered {
        std::shared_ptr<const ResultShape> shape;
        std::shared_ptr<ResultsRows> rows;
        // Moved into the view, which would copy them on its first change while shared.
        mutable RowHeights heights;
        qsizetype top = -1;
    };
    _rows_runner->start(
        [hits = shown.hits, hide_spam = shown.hide_spam, colors = std::move(colors),
         shape = _kept_shape(shown.hits), os = _os, top_row, place,
         kept_lines = std::move(kept_lines),
         line_estimate = _results_view->line_estimate()](WorkProgress& progress) {
            // Of a shape read before, only the logs written since are read again.
            Gathered out;
            // A result shown for the first time has the shape its scan left: only the logs
            // written since the scan are read.
            const ResultShape scanned = shape ? ResultShape() : shape_left_by_scan(hits);
            std::optional<ResultShape> read = shape_of(hits, shape ? shape.get() : &scanned,
                                                       [&progress] { return progress.stopped(); });
            if (!read)
                return out;
            out.shape = std::make_shared<const ResultShape>(std::move(*read));
            out.rows = ResultsRows::build(hits, *out.shape, hide_spam, colors, os);
            out.top = top_row.value_or(-1);
            if (place)
                out.top = out.rows->row_of(place->first, place->second);
            // More rows than a view shows at once.
            constexpr qsizetype ROWS_IN_SIGHT = 120;
            out.rows->read_ahead(kept_lines, std::max<qsizetype>(out.top, 0), ROWS_IN_SIGHT);
            out.heights = LineView::estimate_heights(*out.rows, line_estimate);
            return out;
        },
        [this, hits = shown.hits, term = shown.term](const Gathered& gathered) {
            if (!gathered.rows)
                return;
            _keep_shape(hits, gathered.shape);
            _results_view->set_marked_term(term);
            _results_view->set_rows(gathered.rows, gathered.top, std::move(gathered.heights));
            Q_EMIT this->shown(gathered.shape->changed_count());
        });
}

std::shared_ptr<const ResultShape> ResultsPane::_kept_shape(const HitGroups& hits) const
{
    for (const KeptShape& kept : _shapes)
        if (kept.hits.constData() == hits.constData() && kept.hits.size() == hits.size())
            return kept.shape;
    return nullptr;
}

void ResultsPane::_keep_shape(const HitGroups& hits, std::shared_ptr<const ResultShape> shape)
{
    // Results that only this list still holds are gone from the history and the view.
    for (qsizetype i = _shapes.size() - 1; i >= 0; --i) {
        if (_shapes[i].hits.isDetached() || _shapes[i].hits.constData() == hits.constData()) {
            release_in_background(std::move(_shapes[i]));
            _shapes.removeAt(i);
        }
    }
    _shapes.append({hits, std::move(shape)});
}

void ResultsPane::step_group(int direction)
{
    const auto* rows = dynamic_cast<const ResultsRows*>(_results_view->rows());
    if (!rows || rows->size() == 0)
        return;
    const qsizetype top = _results_view->top_row();
    const qint32 group = rows->ref(top).group;
    qsizetype target = rows->first_row_of_group(group);
    if (direction > 0) {
        if (group + 1 >= rows->group_count())
            return;
        target = rows->first_row_of_group(group + 1);
    } else if (target == top && !_results_view->top_row_cut() && group > 0) {
        // A header cut at the top is brought into sight first, as a row inside its log is.
        target = rows->first_row_of_group(group - 1);
    }
    _results_view->scroll_to_row(target);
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
    if (!item)
        return;
    // At the log's first hit, when the result shown holds the log.
    const QString path = item->data(Qt::UserRole).toString();
    const auto group = std::find_if(_shown.hits.cbegin(), _shown.hits.cend(),
                                    [&](const HitGroup& g) { return g.entry.path == path; });
    _open_log(path, group == _shown.hits.cend() ? -1 : group->hit_indices[0]);
}

void ResultsPane::_open_row(qsizetype row)
{
    if (const auto* rows = dynamic_cast<const ResultsRows*>(_results_view->rows()))
        _open_log(rows->entry_of_row(row).path, rows->log_line_of_row(row));
}

void ResultsPane::_open_log(const QString& path, qsizetype line)
{
    if (path.isEmpty())
        return;
    LogViewerDialog dlg(path, window(), _os, line);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
