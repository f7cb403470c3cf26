/*
 * Draws a long list of text rows in a scroll area and lays out only rows that are needed; a short
 * HTML text can stand in place of the rows. Heights are kept in 1/64 pixel and estimated at one
 * line per row until _laid measures a row; a Fenwick tree over them turns a row into its place and
 * a place into its row. The view's position is _top_row plus _top_offset inside that row:
 * scrolling, jumping and resizing set these two and then call _settle, which lays out what is in
 * sight and sets the scroll bar. Fetching row texts, long searches and long copies run on pool
 * workers and hand their results back through callbacks.
 */
#include "display/lineview.h"

#include "base/allocator.h"
#include "base/work.h"
#include "display/findbar.h"
#include "search/textmatch.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The look of the theme's text views: their backdrop, text colour and selection, and the room
// around the text (the views' padding and a rich-text document's margin).
const QColor BACKGROUND(3, 9, 5, 145);
const QColor TEXT_COLOR(0xc8, 0xdc, 0xc0);
const QColor SELECTION(30, 80, 20, 200);
constexpr int PADDING = 8;
constexpr int DOCUMENT_MARGIN = 4;
// Rows are drawn this far in from the viewport's edges (8 + 4 = 12 pixels), and position_at
// subtracts the same amount. The two must agree, or a click lands beside the character it points
// at.
constexpr int INSET = PADDING + DOCUMENT_MARGIN;

// Rows kept laid out: a few screens around the viewport.
constexpr int CACHED_ROWS = 600;

// Whole 1/64 pixels, so that sums over very many rows stay exact and a height taken out of the
// tree again leaves no rounding rest: 17.25 pixels become 1104.
qint64 fixed(qreal pixels)
{
    return qint64(std::llround(pixels * 64));
}

qreal pixels(qint64 fixed)
{
    return qreal(fixed) / 64;
}

// One character is replaced by one character, so a position in the plain text is also a position
// in the laid-out text. Finding, marking and selecting all count on that.
QString plain_of(QString text)
{
    return text.replace(QChar::Nbsp, u' ');
}

// The places of `pattern` in the plain texts of `rows`; empty once `progress` is cancelled.
std::vector<FoundPlace> find_in_rows(const LineRows& rows, const FoldedPattern& pattern,
                                     WorkProgress* progress)
{
    std::vector<FoundPlace> out;
    const qsizetype n = rows.size();
    if (progress)
        progress->total = n;
    // Rows are visited in ascending order, so the result is sorted by row; _take_found and
    // marks_of search it by halves and need that order.
    for (qsizetype r = 0; r < n; ++r) {
        if (progress) {
            if (progress->stopped())
                return {};
            progress->step();
        }
        for (const FoldedPattern::Found& f : pattern.find_all(rows.plain(r)))
            out.push_back({r, int(f.start), int(f.length)});
    }
    return out;
}

}  // namespace

const QColor LineView::FOUND_COLOR(0x8a, 0x6a, 0x12);
const QColor LineView::CURRENT_COLOR(0xe0, 0x8c, 0x10);

QString LineRows::plain(qsizetype i) const
{
    return plain_of(row(i).text);
}

// The ends may come in either order, and positions past a row's text are cut to its length. From
// {2, 5} to {4, 3} this gives row 2 from its sixth character on, the whole of row 3 and the first
// three characters of row 4, with a line feed between rows and none at the end.
QString rows_text(const LineRows& rows, RowPosition from, RowPosition to)
{
    if (to < from)
        std::swap(from, to);
    QString out;
    for (qsizetype r = from.row; r <= to.row && r < rows.size(); ++r) {
        QString text = rows.plain(r);
        const int end = r == to.row ? std::min<int>(to.pos, text.size()) : int(text.size());
        const int begin = r == from.row ? std::min<int>(from.pos, end) : 0;
        if (r > from.row)
            out += u'\n';
        out += QStringView(text).sliced(begin, end - begin);
    }
    return out;
}

LineView::LineView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , _cache(CACHED_ROWS)
    , _copy_runner(new WorkRunner(this, WorkRunner::Place::Pool))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground, false);
    horizontalScrollBar()->setRange(0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
    _take_colours();

    // Copying, finding and fetching each have a runner of their own, because a new request on a
    // runner takes the place of the one before: a fetch started by scrolling must not break off a
    // running count.
    _find_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    _fetch_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    _find_bar = new FindBar(this);
    _find_bar->hide();
    connect(_find_bar, &FindBar::term_changed, this, &LineView::find);
    connect(_find_bar, &FindBar::step, this, &LineView::find_step);
    connect(_find_bar, &FindBar::close_asked, this, &LineView::close_find);
    // The window's keys: the view need not hold the focus, as in a dialog whose field has it.
    auto* open = new QShortcut(QKeySequence::Find, this);
    open->setContext(Qt::WindowShortcut);
    connect(open, &QShortcut::activated, this, &LineView::open_find);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (find_open())
            find_step(1);
        else
            open_find();
    });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    previous->setContext(Qt::WindowShortcut);
    connect(previous, &QShortcut::activated, this, [this] {
        if (find_open())
            find_step(-1);
        else
            open_find();
    });
}

void LineView::_take_colours()
{
    // The theme's sheet names the text views' colours for QTextEdit; this view takes them
    // itself, so that what reads its palette sees what it paints.
    QPalette p = palette();
    // setPalette raises another PaletteChange, which leads back here through changeEvent;
    // returning once the colours are in place ends that circle.
    if (p.color(QPalette::Text) == TEXT_COLOR && p.color(QPalette::Highlight) == SELECTION)
        return;
    p.setColor(QPalette::Text, TEXT_COLOR);
    p.setColor(QPalette::Highlight, SELECTION);
    setPalette(p);
}

// Asks for the margins one row at a time. The caller provides room for `count` entries at `out`,
// and entry 0 belongs to row `from`.
void LineRows::margins_of(qsizetype from, qsizetype count, RowMargins* out) const
{
    for (qsizetype k = 0; k < count; ++k)
        out[k] = margins(from + k);
}

LineView::~LineView() = default;

void LineView::set_rows(std::shared_ptr<const LineRows> rows, qsizetype keep)
{
    set_rows(std::move(rows), keep, {});
}

// Replaces the rows and everything derived from the old ones: laid-out rows, the running fetch,
// the selection and the heights. `keep` is the row to leave on top, cut to the last row there is
// (500 of 200 rows becomes 199); a negative one means the start. `heights` may have been made
// beforehand with estimate_heights; _reset_heights decides whether they fit.
void LineView::set_rows(std::shared_ptr<const LineRows> rows, qsizetype keep, RowHeights heights)
{
    _html.reset();
    // Taking a large table apart is left to the memory thread.
    release_in_background(std::exchange(_rows, std::move(rows)));
    _cache.clear();
    _fetch_runner->cancel();
    _waiting.clear();
    _laid_out = 0;
    // The selection is emptied without _set_selection, which is why copy_available is sent by hand
    // further down.
    _anchor = _cursor = {};
    _reset_heights(std::move(heights));
    _top_row = keep >= 0 && _rows ? std::min(keep, std::max<qsizetype>(_rows->size() - 1, 0)) : 0;
    _top_offset = 0;
    _settle();
    viewport()->update();
    Q_EMIT copy_available(false);
    // The places found belong to the old rows, so a search still in force is counted anew.
    if (_find_pattern)
        _count_found();
}

void LineView::set_html(const QString& html)
{
    // This must come first: set_rows also drops the HTML document, and would throw away one made
    // before it.
    set_rows(nullptr);
    _html = std::make_unique<QTextDocument>();
    _html->setUndoRedoEnabled(false);
    _html->setDefaultFont(font());
    _html->setDocumentMargin(DOCUMENT_MARGIN);
    _html->setHtml(html);
    // The document's text width includes its own margin, so only the padding is taken off here,
    // not the whole INSET.
    _html->setTextWidth(viewport()->width() - 2 * PADDING);
    viewport()->update();
}

qint64 LineView::line_estimate() const
{
    // The height of a line as the rows' lines are laid out: with the font's leading, and with
    // the font engine's rounding. The font's metrics alone miss both where the fonts have
    // leading (Windows' mostly do), which left every row not yet seen a few pixels short.
    QTextLayout sample(u"X"_s, font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    sample.endLayout();
    return fixed(line.height());
}

RowHeights LineView::estimate_heights(const LineRows& rows, qint64 line_estimate)
{
    RowHeights out;
    _fill_heights(rows, line_estimate, out);
    return out;
}

void LineView::_fill_heights(const LineRows& rows, qint64 line_estimate, RowHeights& out)
{
    out.line_estimate = line_estimate;
    const qsizetype n = rows.size();
    out.heights.fill(0, n);
    // Built bottom-up in linear time: each node adds itself to its parent. The margins come a
    // block at a time, and neighbouring rows mostly have the same ones.
    QList<qint64>& tree = out.tree;
    // The tree is counted from 1: tree[row + 1] first holds just that row's height, and the
    // closing pass makes each node the sum of the rows it covers. tree[0] stays 0, so a list
    // without rows still has a valid tree of one entry.
    tree.resize(n + 1);
    tree[0] = 0;
    constexpr qsizetype BLOCK = 4096;
    std::vector<RowMargins> block(size_t(std::min(n, BLOCK)));
    // Carried from one block to the next, since the gap above row 4096 needs the bottom margin of
    // row 4095.
    qreal above_bottom = 0;
    std::pair<qreal, qreal> last_pair{-1, -1};
    qint64 last_gap = 0;
    for (qsizetype from = 0; from < n; from += BLOCK) {
        const qsizetype count = std::min(BLOCK, n - from);
        rows.margins_of(from, count, block.data());
        for (qsizetype k = 0; k < count; ++k) {
            const qsizetype row = from + k;
            // A document ignores the first block's top margin (as _gap_above).
            if (row > 0) {
                const std::pair<qreal, qreal> pair{block[size_t(k)].top, above_bottom};
                if (pair != last_pair) {
                    last_pair = pair;
                    last_gap = fixed(std::max(pair.first, pair.second));
                }
                tree[row + 1] = last_gap + line_estimate;
            } else {
                tree[row + 1] = line_estimate;
            }
            above_bottom = block[size_t(k)].bottom;
        }
    }
    // The order matters: going upwards, a node has received all its children before it is added to
    // its own parent. Four rows of 1000 units give 1000, 2000, 1000 and 4000 in tree[1] to
    // tree[4].
    for (qsizetype i = 1; i <= n; ++i) {
        const qsizetype parent = i + (i & -i);
        if (parent <= n)
            tree[parent] += tree[i];
    }
}

// Takes over the heights in `made` only if they were estimated with the line height of the present
// font and have the right length for the present rows; otherwise every estimate is worked out
// here. Either way no row counts as measured afterwards, so laid-out rows must be dropped from the
// cache as well, which the callers do.
void LineView::_reset_heights(RowHeights made)
{
    const qsizetype n = _rows ? _rows->size() : 0;
    _line_estimate = line_estimate();
    if (made.line_estimate == _line_estimate && made.heights.size() == n &&
        made.tree.size() == n + 1) {
        // The old lists are freed on the memory thread: tens of megabytes for a large result.
        release_in_background(std::exchange(_heights, std::move(made.heights)));
        release_in_background(std::exchange(_tree, std::move(made.tree)));
    } else if (_rows) {
        // Made here, in the lists there are.
        RowHeights own{std::move(_heights), std::move(_tree), -1};
        _fill_heights(*_rows, _line_estimate, own);
        _heights = std::move(own.heights);
        _tree = std::move(own.tree);
    } else {
        _heights.clear();
        _tree.fill(0, 1);
    }
    _measured.clear();
    _measured_overflow = false;
    _laid_width = _text_width();
}

// Returns to estimates by correcting only the rows that were measured, so a change of width does
// not cost a pass over the whole list. It holds only while the line estimate is unchanged; after a
// change of font _reset_heights is needed instead.
void LineView::_forget_heights()
{
    if (_measured_overflow) {
        _reset_heights();
        return;
    }
    for (const qsizetype row : std::as_const(_measured)) {
        // Worked out before the height is cleared, as it needs the measured value. A row stands in
        // _measured once at most, because it is added only while its height is 0, so no correction
        // is applied twice.
        const qint64 delta = _estimate(row) - qint64(_heights[row]);
        _heights[row] = 0;
        for (qsizetype i = row + 1; i < _tree.size(); i += i & -i)
            _tree[i] += delta;
    }
    _measured.clear();
    _laid_width = _text_width();
}

qint64 LineView::_gap_above(qsizetype row) const
{
    // A document ignores the first block's top margin and the last one's bottom margin.
    if (row == 0)
        return 0;
    // Neighbouring margins overlap instead of adding up: a bottom margin of 4 above a top margin
    // of 6 leaves 6 pixels, which is 384 units.
    return fixed(std::max(_rows->margins(row).top, _rows->margins(row - 1).bottom));
}

qint64 LineView::_estimate(qsizetype row) const
{
    return _gap_above(row) + _line_estimate;
}

// The top of `row` in the content, that is the summed heights of the rows before it; passing the
// number of rows gives the height of them all. Each step strips the lowest set bit: for row 6 it
// adds tree[6], covering rows 4 and 5, and tree[4], covering rows 0 to 3.
qint64 LineView::_prefix(qsizetype row) const
{
    qint64 sum = 0;
    for (qsizetype i = row; i > 0; i -= i & -i)
        sum += _tree[i];
    return sum;
}

// Walks down the tree with halving steps instead of adding up rows. With four rows of 1000 units
// and y = 2500, tree[4] = 4000 is too much, tree[2] = 2000 fits and leaves 500, and tree[3] = 1000
// no longer fits, so the answer is row 2. A y beyond the end gives the last row, and an empty list
// gives 0, so callers check for emptiness themselves.
qsizetype LineView::_row_at(qint64 y) const
{
    // The last row whose top is at or above y.
    const qsizetype n = _heights.size();
    qsizetype pos = 0;
    qsizetype step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && _tree[pos + step] <= y) {
            pos += step;
            y -= _tree[pos];
        }
    }
    return std::min(pos, std::max<qsizetype>(n - 1, 0));
}

// Records a measured height, the gap above the row included, and passes the difference from the
// former height or estimate on to the tree. Only nodes covering the row change: for row 5 of 8
// these are tree[6] and tree[8].
void LineView::_set_height(qsizetype row, qint64 height)
{
    const qint64 old = _heights[row] ? qint64(_heights[row]) : _estimate(row);
    if (!_heights[row] && !_measured_overflow) {
        // Past this many, going back to estimates row by row costs more than a reset.
        constexpr qsizetype FEW = 1 << 15;
        if (_measured.size() < FEW)
            _measured.append(row);
        else
            _measured_overflow = true;
    }
    // A height of 0 means "not measured yet", so a measured one is at least 1 unit.
    _heights[row] = quint32(std::max<qint64>(height, 1));
    const qint64 delta = qint64(_heights[row]) - old;
    if (delta == 0)
        return;
    for (qsizetype i = row + 1; i < _tree.size(); i += i & -i)
        _tree[i] += delta;
}

qreal LineView::_text_width() const
{
    return std::max(1, viewport()->width() - 2 * INSET);
}

// Returns the laid-out row, from the cache or made now; making it also replaces the row's
// estimated height, which moves the rows below. The cache owns the result, and a later call may
// push it out, so the pointer must not be kept across another call.
LineView::Laid* LineView::_laid(qsizetype row)
{
    if (Laid* laid = _cache.object(row))
        return laid;
    auto laid = std::make_unique<Laid>();
    // A row whose text must be read first stands empty, as high as a line, until it is.
    const bool ready = _rows->ready(row);
    const RowText text = ready ? _rows->row(row) : RowText{{}, {}, _rows->margins(row), {}};
    if (!ready) {
        _waiting.append(row);
        // Many rows can turn out unready in one pass of _settle or painting. Only the first of
        // them posts a call; by the time it runs, the others have joined _waiting and go into the
        // same request.
        if (!std::exchange(_fetch_due, true))
            QMetaObject::invokeMethod(this, &LineView::_fetch_waiting, Qt::QueuedConnection);
    }
    laid->layout.setText(text.text);
    laid->layout.setFont(font());
    laid->layout.setFormats(text.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->layout.setTextOption(option);
    laid->layout.setCacheEnabled(true);
    // The left margin is taken from the width and added to each line's position, so wrapped lines
    // start at the same indent as the first.
    const qreal width = std::max<qreal>(1, _text_width() - text.margins.left);
    qreal y = 0;
    laid->layout.beginLayout();
    for (QTextLine line = laid->layout.createLine(); line.isValid();
         line = laid->layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(text.margins.left, y));
        y += line.height();
    }
    laid->layout.endLayout();
    laid->height = fixed(y);
    if (ready)
        ++_laid_out;
    // Laid::height covers the lines alone, while the recorded height of a row also holds the gap
    // above it. Painting and hit testing add or subtract that gap themselves.
    _set_height(row, _gap_above(row) + laid->height);
    Laid* kept = laid.get();
    _cache.insert(row, laid.release());
    return kept;
}

QString LineView::plain_text_for_tests() const
{
    if (_html)
        return _html->toPlainText();
    if (!_rows || _rows->size() == 0)
        return {};
    return rows_text(*_rows, {0, 0}, {_rows->size() - 1, std::numeric_limits<int>::max()});
}

QString LineView::html_for_tests() const
{
    if (_html)
        return _html->toHtml();
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(font());
    QTextCursor cursor(&doc);
    for (qsizetype i = 0; _rows && i < _rows->size(); ++i) {
        const RowText row = _rows->row(i);
        QTextBlockFormat block;
        if (row.margins.top != 0)
            block.setTopMargin(row.margins.top);
        if (row.margins.bottom != 0)
            block.setBottomMargin(row.margins.bottom);
        if (row.margins.left != 0)
            block.setLeftMargin(row.margins.left);
        // A new document already has one empty block. The first row is put into it, as inserting a
        // block for it would leave an empty line on top.
        if (i == 0) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(row.block_chars);
        } else {
            cursor.insertBlock(block, row.block_chars);
        }
        // The text is written through its format ranges, so only characters covered by a range
        // appear in the result.
        for (const QTextLayout::FormatRange& r : row.formats)
            cursor.insertText(row.text.mid(r.start, r.length), r.format);
    }
    return doc.toHtml();
}

qreal LineView::row_top_for_tests(qsizetype row) const
{
    return pixels(_prefix(row) + _gap_above(row));
}

// Brings layout, position and scroll bar into agreement after _top_row, _top_offset, the rows or
// the viewport have changed. The guard is needed because setting the bar can call
// scrollContentsBy, and a bar that appears or goes can resize the viewport, and both lead back
// here. If such a resize drops the layouts midway, paintEvent settles once more before it draws.
void LineView::_settle()
{
    if (_settling)
        return;
    _settling = true;
    if (_rows && !_heights.isEmpty()) {
        // Lay out what the viewport shows; the heights of the rows met may differ from their
        // estimate, which moves the rows below but never the top row's place in the viewport.
        const qint64 bottom = fixed(viewport()->height());
        qint64 y = -_top_offset;
        for (qsizetype r = _top_row; r < _heights.size() && y < bottom; ++r) {
            _laid(r);
            y += _heights[r];
        }
        // At the end the view cannot show empty room below the last row: the rows above come
        // down, laid out as they come into sight.
        const qint64 room = fixed(std::max(0, viewport()->height() - 2 * INSET));
        // Each turn first uses up the offset into the top row, then steps to the row above and
        // starts at its lower end. With y 500 units short of the room and an offset of 1000, the
        // offset shrinks to 500 and the loop ends. Content shorter than the viewport ends at row 0
        // with offset 0.
        while (y < room && (_top_row > 0 || _top_offset > 0)) {
            if (_top_offset > 0) {
                const qint64 take = std::min(_top_offset, room - y);
                _top_offset -= take;
                y += take;
                continue;
            }
            --_top_row;
            _laid(_top_row);
            _top_offset = _heights[_top_row];
        }
    }
    _update_bar();
    _settling = false;
}

void LineView::_update_bar()
{
    // Not with the bar's signals blocked: the scroll area shows or hides the bar when its
    // range changes. The moves reach scrollContentsBy while settling, which ignores them.
    QScrollBar* bar = verticalScrollBar();
    if (!_rows) {
        bar->setRange(0, 0);
        return;
    }
    // The bar counts whole pixels. Three rows of 1104 units and the inset on both sides make 4848
    // units, cut to 75 pixels; a viewport of 50 leaves a maximum of 25. _to_end then stands at
    // 1648 units, which is also cut to 25, so the end and the bar's maximum meet.
    const qint64 content = _total() + fixed(2 * INSET);
    const int page = viewport()->height();
    const qint64 max = std::max<qint64>(0, content / 64 - page);
    bar->setRange(0, int(std::min<qint64>(max, std::numeric_limits<int>::max())));
    bar->setPageStep(page);
    const qint64 value = (_prefix(_top_row) + _top_offset) / 64;
    bar->setValue(int(std::min<qint64>(value, bar->maximum())));
}

void LineView::scroll_to_row(qsizetype row)
{
    if (!_rows || _heights.isEmpty())
        return;
    // Rows out of range are cut to the nearest one; mark_row relies on it when it asks for three
    // rows above one of the first.
    _top_row = std::clamp<qsizetype>(row, 0, _heights.size() - 1);
    _top_offset = 0;
    _settle();
    viewport()->update();
}

void LineView::scroll_to_end()
{
    if (!_rows || _heights.isEmpty())
        return;
    _to_end();
    _settle();
    viewport()->update();
}

void LineView::mark_row(qsizetype row)
{
    if (!_rows || _heights.isEmpty())
        return;
    row = std::clamp<qsizetype>(row, 0, _heights.size() - 1);
    constexpr qsizetype ROWS_ABOVE = 3;
    scroll_to_row(row - ROWS_ABOVE);
    _set_selection({row, 0}, {row, int(_rows->plain(row).size())});
}

void LineView::_fetch_waiting()
{
    _fetch_due = false;
    if (!_rows || _waiting.isEmpty())
        return;
    // One request for every row waiting: a later one takes the place of the earlier, and so
    // must read what that one would have.
    // Rows scrolled out of sight since are not worth the reading: they are laid out again
    // when they come back.
    std::sort(_waiting.begin(), _waiting.end());
    // A row can be listed twice: a resize or a change of font empties the cache while the row
    // still waits, and laying it out again adds it once more.
    _waiting.erase(std::unique(_waiting.begin(), _waiting.end()), _waiting.end());
    const qint64 view_bottom = _prefix(_top_row) + _top_offset + fixed(viewport()->height());
    const auto out_of_sight = [&](qsizetype r) {
        if (r < _top_row || r >= _heights.size() || _prefix(r) >= view_bottom) {
            _cache.remove(r);
            return true;
        }
        return false;
    };
    _waiting.erase(std::remove_if(_waiting.begin(), _waiting.end(), out_of_sight), _waiting.end());
    if (_waiting.isEmpty())
        return;
    _fetch_runner->start(
        [rows = _rows, waiting = _waiting](WorkProgress&) { return rows->fetch(waiting); },
        [this, rows = _rows](const std::shared_ptr<const RowsFetched>& fetched) {
            // The view may have been given other rows in the meantime; row numbers of the old ones
            // mean nothing to them.
            if (rows != _rows)
                return;
            _rows->take(fetched);
            for (const qsizetype r : std::exchange(_waiting, {}))
                _cache.remove(r);
            _settle();
            viewport()->update();
        });
}

void LineView::_to_end()
{
    // The rows above the end are laid out from the last one up until they fill the viewport,
    // so that the end shows whatever the estimates of the rows before it were.
    const qint64 room = fixed(std::max(0, viewport()->height() - 2 * INSET));
    qint64 y = 0;
    for (qsizetype r = _heights.size() - 1; r >= 0; --r) {
        _laid(r);
        y += _heights[r];
        if (y >= room) {
            _top_row = r;
            // The part of the topmost row that sticks out above the room is hidden: with room for
            // 1664 units and two rows of 1104 it is 2208 - 1664 = 544.
            _top_offset = y - room;
            return;
        }
    }
    _top_row = 0;
    _top_offset = 0;
}

// The distances passed in are ignored and the position is read from the bar. Moves made by
// _update_bar itself are skipped, as they would cut _top_offset down to whole pixels.
void LineView::scrollContentsBy(int, int)
{
    if (_settling || !_rows || _heights.isEmpty())
        return;
    const QScrollBar* bar = verticalScrollBar();
    // The maximum rests on estimates for rows not yet seen, so the bottom position is found by
    // laying out the last rows and not from the bar's value.
    if (bar->value() == bar->maximum()) {
        _to_end();
    } else {
        const qint64 y = qint64(bar->value()) * 64;
        _top_row = _row_at(y);
        _top_offset = y - _prefix(_top_row);
    }
    _settle();
    viewport()->update();
}

void LineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    _place_find_bar();
    if (_html)
        _html->setTextWidth(viewport()->width() - 2 * PADDING);
    if (_rows && _text_width() != _laid_width) {
        // Every height depends on the width: back to estimates, the top row staying on top.
        _cache.clear();
        _forget_heights();
        _top_offset = 0;
    }
    _settle();
}

void LineView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _take_colours();
    // A text set before the view got its font (from the theme's sheet) takes it now.
    if (event->type() == QEvent::FontChange && _html)
        _html->setDefaultFont(font());
    if (event->type() == QEvent::FontChange && _rows) {
        _cache.clear();
        // A new font changes the height of a line and with it every estimate, so going back over
        // the measured rows alone would not be enough.
        _reset_heights();
        _settle();
    }
}

void LineView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), BACKGROUND);
    painter.setPen(TEXT_COLOR);
    if (_html) {
        // The theme's sheet may give the view its font after the text was set.
        if (_html->defaultFont() != font())
            _html->setDefaultFont(font());
        painter.translate(PADDING, PADDING);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, TEXT_COLOR);
        _html->documentLayout()->draw(&painter, context);
        return;
    }
    if (!_rows || _heights.isEmpty())
        return;
    // Every row about to be drawn gets its real height here, so nothing shifts while the loop
    // below runs.
    _settle();
    const RowPosition from = std::min(_anchor, _cursor);
    const RowPosition to = std::max(_anchor, _cursor);
    QTextCharFormat selected;
    selected.setBackground(SELECTION);
    selected.setForeground(palette().color(QPalette::HighlightedText));
    const qreal bottom = viewport()->height();
    qreal y = INSET - pixels(_top_offset);
    for (qsizetype r = _top_row; r < _heights.size() && y < bottom; ++r) {
        Laid* laid = _laid(r);
        const qreal text_top = y + pixels(_gap_above(r));
        QList<QTextLayout::FormatRange> marks = marks_of(r);
        if (from.row <= r && r <= to.row && from != to) {
            const int begin = r == from.row ? from.pos : 0;
            // A selection that goes on into the next row reaches one position past the text,
            // standing for the line break that copying will insert.
            const int end = r == to.row ? to.pos : int(laid->layout.text().size()) + 1;
            marks.append({begin, end - begin, selected});
        }
        laid->layout.draw(&painter, QPointF(INSET, text_top), marks);
        y += pixels(_heights[r]);
    }
}

RowPosition LineView::position_at(const QPoint& viewport_pos)
{
    if (!_rows || _heights.isEmpty())
        return {};
    // From viewport to content: the hidden part above the viewport is added and the inset taken
    // off. A point in the room above the first row comes out negative and gives the very start.
    const qint64 y = _prefix(_top_row) + _top_offset + fixed(viewport_pos.y() - INSET);
    if (y < 0)
        return {0, 0};
    const qsizetype r = _row_at(y);
    Laid* laid = _laid(r);
    // Negative within the gap above a row; no line then starts at or above the point, and the
    // first line, chosen beforehand, stays.
    const qreal in_row = pixels(y - _prefix(r) - _gap_above(r));
    const QTextLayout& layout = laid->layout;
    if (in_row >= pixels(laid->height) && r + 1 == _heights.size())
        return {r, int(layout.text().size())};
    QTextLine line = layout.lineAt(0);
    for (int i = 0; i < layout.lineCount(); ++i)
        if (layout.lineAt(i).y() <= in_row)
            line = layout.lineAt(i);
    if (!line.isValid())
        return {r, 0};
    return {r, line.xToCursor(viewport_pos.x() - INSET)};
}

QString LineView::anchor_at(const QPoint& viewport_pos)
{
    if (!_rows || _heights.isEmpty())
        return {};
    const RowPosition at = position_at(viewport_pos);
    const RowText row = _rows->row(at.row);
    // A range includes its start but not its end: a link of length 3 starting at 4 answers for
    // positions 4, 5 and 6.
    for (const QTextLayout::FormatRange& r : row.formats)
        if (r.start <= at.pos && at.pos < r.start + r.length && r.format.isAnchor())
            return r.format.anchorHref();
    return {};
}

void LineView::_set_selection(RowPosition anchor, RowPosition cursor)
{
    const bool had = has_selection();
    _anchor = anchor;
    _cursor = cursor;
    viewport()->update();
    // Sent only when a selection appears or disappears, not for each step while it is being
    // dragged.
    if (had != has_selection())
        Q_EMIT copy_available(has_selection());
}

void LineView::select(RowPosition from, RowPosition to)
{
    _set_selection(from, to);
}

void LineView::select_all()
{
    if (!_rows || _rows->size() == 0)
        return;
    const qsizetype last = _rows->size() - 1;
    _set_selection({0, 0}, {last, int(_rows->plain(last).size())});
}

void LineView::clear_selection()
{
    _set_selection(_cursor, _cursor);
}

QString LineView::selected_text() const
{
    if (!_rows || !has_selection())
        return {};
    return rows_text(*_rows, _anchor, _cursor);
}

void LineView::copy()
{
    if (!_rows || !has_selection())
        return;
    const RowPosition from = std::min(_anchor, _cursor);
    const RowPosition to = std::max(_anchor, _cursor);
    std::shared_ptr<const LineRows> off_gui;
    // A long selection is put together on a worker if the rows can supply a version for one; a
    // null result falls back to doing it here. The ends are captured by value, so selecting
    // something else meanwhile does not change what is copied.
    if (to.row - from.row > COPY_ROWS_ON_GUI)
        off_gui = _rows->for_worker();
    if (!off_gui) {
        QApplication::clipboard()->setText(rows_text(*_rows, from, to));
        Q_EMIT copied();
        return;
    }
    _copy_runner->start(
        [off_gui, from, to](WorkProgress&) { return rows_text(*off_gui, from, to); },
        [this](const QString& text) {
            QApplication::clipboard()->setText(text);
            Q_EMIT copied();
        });
}

void LineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const RowPosition at = position_at(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier)
        _set_selection(_anchor, at);
    else
        _set_selection(at, at);
    _selecting = true;
}

void LineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!_selecting)
        return;
    const QPoint p = event->position().toPoint();
    // Dragging past an edge scrolls on.
    const int before = verticalScrollBar()->value();
    // The bar moves by as many pixels as the pointer is outside, 15 for 15, with each move event.
    // The selection is extended after that, so its end is looked up at the new position.
    if (p.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + p.y());
    else if (p.y() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + p.y() - viewport()->height());
    _set_selection(_anchor, position_at(p));
    if (verticalScrollBar()->value() != before)
        Q_EMIT moved_by_reader();
}

void LineView::mouseReleaseEvent(QMouseEvent* event)
{
    _selecting = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_rows || _heights.isEmpty()) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const qint64 y =
        _prefix(_top_row) + _top_offset + fixed(event->position().toPoint().y() - INSET);
    // _row_at would give the first or last row for a point outside the rows, so a double click in
    // the empty room around them is sorted out here.
    if (y >= 0 && y < _total())
        Q_EMIT row_double_clicked(_row_at(y));
}

void LineView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        select_all();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            bar->setValue(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            bar->setValue(bar->maximum());
            return;
        }
        break;
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool LineView::find_open() const
{
    return _find_bar->isVisible();
}

void LineView::_place_find_bar()
{
    // isVisibleTo asks whether the bar would show along with the view, so its room is also
    // reserved while the view itself is still hidden.
    if (!_find_bar->isVisibleTo(this)) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int height = _find_bar->sizeHint().height();
    // The narrower viewport brings on a resizeEvent that calls this again; the margins are the
    // same by then, so it goes no further.
    setViewportMargins(0, 0, 0, height);
    const QRect inside = contentsRect();
    // QRect::bottom() is the last row of pixels inside, hence the + 1: in a height of 400 starting
    // at 0, a bar of 30 begins at 399 + 1 - 30 = 370.
    _find_bar->setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
}

void LineView::open_find()
{
    _find_bar->show();
    _place_find_bar();
    _find_bar->field()->setFocus(Qt::ShortcutFocusReason);
    _find_bar->field()->selectAll();
    // Closing the bar drops the pattern but leaves the word in the field, so opening it again
    // searches for that word at once.
    if (!_find_bar->field()->text().isEmpty() && !_find_pattern)
        find(_find_bar->field()->text());
}

void LineView::close_find()
{
    // Read before hiding, since a hidden widget loses the focus. The view takes it over only if
    // the bar had it, not from some other field of the window.
    const bool had_focus = _find_bar->isAncestorOf(QApplication::focusWidget());
    _find_bar->hide();
    _place_find_bar();
    _find_runner->cancel();
    _find_pattern.reset();
    _found.clear();
    _find_current = -1;
    _find_counting = false;
    viewport()->update();
    if (had_focus)
        setFocus(Qt::OtherFocusReason);
}

void LineView::find(const QString& term)
{
    if (_find_bar->field()->text() != term) {
        // Setting the field would make the bar report a changed term and call this method a second
        // time; the bar's signals stay blocked to the end of this block.
        const QSignalBlocker quiet(_find_bar);
        _find_bar->field()->setText(term);
    }
    if (term.isEmpty())
        _find_pattern.reset();
    else
        _find_pattern = std::make_shared<const FoldedPattern>(term);
    _count_found();
}

void LineView::_count_found()
{
    // Cancelled before anything else, so that a count for an earlier word or earlier rows does not
    // deliver its places after the list was cleared.
    _find_runner->cancel();
    _found.clear();
    _find_current = -1;
    _find_counting = false;
    if (!_find_pattern || !_rows) {
        _find_bar->show_count(-1, 0);
        viewport()->update();
        Q_EMIT find_counted();
        return;
    }
    std::shared_ptr<const LineRows> off_gui;
    if (_rows->size() > FIND_ROWS_ON_GUI)
        off_gui = _rows->for_worker();
    if (!off_gui) {
        _take_found(find_in_rows(*_rows, *_find_pattern, nullptr));
        return;
    }
    _find_counting = true;
    _find_bar->show_count(-1, -1);
    _find_runner->start(
        [off_gui, pattern = _find_pattern](WorkProgress& progress) {
            return find_in_rows(*off_gui, *pattern, &progress);
        },
        [this](std::vector<FoundPlace> found) { _take_found(std::move(found)); });
}

void LineView::_take_found(std::vector<FoundPlace> found)
{
    _find_counting = false;
    _found = std::move(found);
    _find_current = -1;
    if (!_found.empty()) {
        // The first place from the top of what is in sight on.
        const auto at = std::lower_bound(
            _found.begin(), _found.end(), _top_row,
            [](const FoundPlace& place, qsizetype row) { return place.row < row; });
        // With places in rows 3, 10 and 42 and row 11 on top, the third becomes the current one;
        // with row 50 on top none follows, and it starts again at the first.
        _find_current = at == _found.end() ? 0 : qsizetype(at - _found.begin());
        _show_current();
    }
    _find_bar->show_count(_find_current, qsizetype(_found.size()));
    viewport()->update();
    Q_EMIT find_counted();
}

void LineView::find_step(int direction)
{
    if (_found.empty())
        return;
    const auto n = qsizetype(_found.size());
    // Adding n before the second remainder keeps the index from going negative, since % takes the
    // sign of its left side: with 5 places, one step back from 0 gives (-1 + 5) % 5 = 4, and one
    // step on from 4 gives 0.
    _find_current = ((_find_current < 0 ? 0 : _find_current + direction) % n + n) % n;
    _show_current();
    _find_bar->show_count(_find_current, n);
    viewport()->update();
}

qsizetype LineView::find_current_row() const
{
    return _find_current < 0 ? -1 : _found[size_t(_find_current)].row;
}

void LineView::_show_current()
{
    if (_find_current < 0 || !_rows || _heights.isEmpty())
        return;
    const qsizetype row = _found[size_t(_find_current)].row;
    // A row wholly in sight stays where it is; any other comes up to a few rows below the top.
    const qint64 view_top = _prefix(_top_row) + _top_offset;
    // The row must be laid out before its height is read, because _heights holds 0 for a row not
    // yet measured and its bottom edge would come out too high. A row taller than the room never
    // counts as wholly in sight.
    _laid(row);
    const qint64 row_top = _prefix(row);
    const qint64 row_bottom = row_top + _heights[row];
    const qint64 room = fixed(std::max(0, viewport()->height() - 2 * INSET));
    if (row_top >= view_top && row_bottom <= view_top + room)
        return;
    scroll_to_row(std::max<qsizetype>(0, row - 3));
    Q_EMIT moved_by_reader();
}

void LineView::set_marked_term(const QString& term)
{
    if (term.isEmpty())
        _marked_term.reset();
    else
        _marked_term = std::make_shared<const FoldedPattern>(term);
    // Marks are laid over the text while painting and do not affect its layout, so a repaint is
    // enough.
    viewport()->update();
}

// The coloured ranges for one row, in positions of its laid-out text: first the marked term, where
// the rows allow it, then the places found. The latter are not searched again but picked out of
// _found, starting at the first place with this row number.
QList<QTextLayout::FormatRange> LineView::marks_of(qsizetype row) const
{
    QList<QTextLayout::FormatRange> marks;
    if (!_rows || row < 0 || row >= _rows->size())
        return marks;
    QTextCharFormat found;
    found.setBackground(FOUND_COLOR);
    QString plain;
    if (_marked_term && _rows->marks_term(row)) {
        plain = _rows->plain(row);
        for (const FoldedPattern::Found& f : _marked_term->find_all(plain))
            marks.append({int(f.start), int(f.length), found});
    }
    if (_find_pattern && !_find_counting) {
        const auto first =
            std::lower_bound(_found.begin(), _found.end(), row,
                             [](const FoundPlace& place, qsizetype r) { return place.row < r; });
        QTextCharFormat current = found;
        current.setBackground(CURRENT_COLOR);
        current.setForeground(QColor(Qt::black));
        for (auto it = first; it != _found.end() && it->row == row; ++it) {
            const bool is_current = _find_current == qsizetype(it - _found.begin());
            marks.append({it->start, it->length, is_current ? current : found});
        }
    }
    return marks;
}

}  // namespace qm
