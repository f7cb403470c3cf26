#pragma once

// A read-only view of rows of styled text that holds any number of them: only the rows in
// sight are laid out and drawn, each wrapped to the view's width, and the view scrolls by pixel.
// A rich-text document costs kilobytes and a layout per line, which made the views cut results
// at some tens of thousands of lines; here a row costs a few bytes until it is seen.

#include <QAbstractScrollArea>
#include <QCache>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QTextDocument;

namespace qm {

class FindBar;
class FoldedPattern;
class WorkRunner;

// The space a row keeps above and below its text, and its indent, in pixels. Between two rows
// the larger of the upper one's bottom and the lower one's top stands, as between two blocks of
// a rich-text document.
struct RowMargins {
    qreal top = 0;
    qreal bottom = 0;
    qreal left = 0;
};

// One row as it is drawn: its text, the formats over it, and its margins.
struct RowText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    RowMargins margins;
    QTextCharFormat block_chars;  // what a document's block of the row would carry
};

// What rows that read their text from elsewhere (a log on disk) bring in off the GUI thread.
class RowsFetched {
public:
    virtual ~RowsFetched() = default;
};

// What a view shows: the rows, built on demand from whatever the owner keeps. A row is asked
// for when it comes into sight or is copied; its margins are asked for more often and must be
// cheap. GUI thread, unless an implementation says otherwise.
class LineRows {
public:
    virtual ~LineRows() = default;
    virtual qsizetype size() const = 0;
    virtual RowText row(qsizetype i) const = 0;
    virtual RowMargins margins(qsizetype i) const = 0;
    // The margins of rows `from` to `from + count - 1` into `out`, as margins() gives them: the
    // view asks for every row's at once when it sets its estimates.
    virtual void margins_of(qsizetype from, qsizetype count, RowMargins* out) const;
    // The row's text as copying gives it: by default its text with no-break spaces as spaces.
    virtual QString plain(qsizetype i) const;
    // A copy of the rows that another thread may read while this one is shown, for copying a
    // large selection there; null when the rows cannot be read off the GUI thread.
    virtual std::shared_ptr<const LineRows> for_worker() const { return nullptr; }
    // Whether the view marks its marked term (set_marked_term) in row `i`.
    virtual bool marks_term(qsizetype) const { return false; }

    // Whether row `i` can be given at once. When not, the view draws it empty until fetch()
    // has read what it needs off the GUI thread and take() has handed that over; row() itself
    // still gives any row, reading what it must.
    virtual bool ready(qsizetype) const { return true; }
    // Any thread, on rows the view holds: reads what `rows` (not ready) need.
    virtual std::shared_ptr<const RowsFetched> fetch(const QList<qsizetype>& /*rows*/) const
    {
        return nullptr;
    }
    // GUI thread: keeps what fetch() read, so that those rows are ready.
    virtual void take(std::shared_ptr<const RowsFetched> /*fetched*/) const {}
};

// A place in the rows: a row and a position in its text.
struct RowPosition {
    qsizetype row = 0;
    int pos = 0;

    friend bool operator==(const RowPosition&, const RowPosition&) = default;
    friend bool operator<(const RowPosition& a, const RowPosition& b)
    {
        return a.row < b.row || (a.row == b.row && a.pos < b.pos);
    }
};

// The text copying gives for the rows from `from` to `to` (positions in the row texts): the
// rows' plain texts joined by line breaks.
QString rows_text(const LineRows& rows, RowPosition from, RowPosition to);

// A place the find bar found: a row and a range of its plain text.
struct FoundPlace {
    qsizetype row = 0;
    int start = 0;
    int length = 0;
};

// The heights a view starts from for rows it is about to show, all estimates: made on any
// thread, so that rows by the million need not stop the GUI thread while they are summed.
struct RowHeights {
    QList<quint32> heights;  // 0: never laid out, the estimate stands
    QList<qint64> tree;      // the Fenwick tree over them
    qint64 line_estimate = -1;
};

// Tests find a view by the object name its owner gives it; the `_for_tests` calls read what it
// shows.
class LineView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LineView(QWidget* parent = nullptr);
    ~LineView() override;

    // Shows `rows` from the top, or keeping row `keep` at the top when it is given.
    void set_rows(std::shared_ptr<const LineRows> rows, qsizetype keep = -1);
    // The same with heights made beforehand (estimate_heights); they are made again unless
    // they are of these rows and the view's font.
    void set_rows(std::shared_ptr<const LineRows> rows, qsizetype keep, RowHeights heights);
    // A line's height as the estimates take it, for estimate_heights. GUI thread.
    qint64 line_estimate() const;
    // Any thread, on rows that are not shown yet.
    static RowHeights estimate_heights(const LineRows& rows, qint64 line_estimate);
    // Shows a short fixed text instead of rows, through the rich-text import.
    void set_html(const QString& html);
    const LineRows* rows() const { return _rows.get(); }

    // The first row whose text is in sight, and bringing row `row` to the top.
    qsizetype top_row() const { return _top_row; }
    // Whether the top row is partly scrolled out of sight above.
    bool top_row_cut() const { return _top_offset > 0; }
    void scroll_to_row(qsizetype row);
    // Brings the last row to the bottom of the view.
    void scroll_to_end();
    // Brings row `row` into sight a few rows below the top and selects it, so that the eye
    // finds it among its neighbours.
    void mark_row(qsizetype row);

    // Selection and copying, as a read-only text view offers them.
    bool has_selection() const { return _anchor != _cursor; }
    void select_all();
    void clear_selection();
    void select(RowPosition from, RowPosition to);
    QString selected_text() const;
    // Puts the selected text on the clipboard; a large selection is put together off the GUI
    // thread when the rows allow it.
    void copy();

    // The rows laid out since the rows were set, and the place of a row's text in the view's
    // content, in pixels from the top of the first row.
    qsizetype laid_out_rows_for_tests() const { return _laid_out; }
    // What the view shows, as a rich-text document of the same blocks would give it: its
    // plain text, and its HTML.
    QString plain_text_for_tests() const;
    QString html_for_tests() const;
    qreal row_top_for_tests(qsizetype row) const;
    // The position in the rows under a point of the viewport, and the link target there (empty
    // off a link).
    RowPosition position_at(const QPoint& viewport_pos);
    QString anchor_at(const QPoint& viewport_pos);

    // Selections larger than this many rows are put together off the GUI thread.
    static constexpr qsizetype COPY_ROWS_ON_GUI = 20000;

    // Finding in the rows, with the scan's literal case-insensitive matching over each row's
    // plain text. Ctrl+F (anywhere in the view's window) opens the bar under the view; typing
    // there finds as one types, F3 and Enter step on, Shift with either steps back, both
    // wrapping round, and Escape closes the bar alone. Every place found in sight is marked,
    // the current one in a colour of its own.
    void open_find();
    void close_find();
    bool find_open() const;
    void find(const QString& term);
    void find_step(int direction);
    // How many places the term has in the rows (-1 while they are counted), and the current
    // one's index (-1 when none).
    qsizetype find_count() const { return _find_counting ? -1 : qsizetype(_found.size()); }
    qsizetype find_current() const { return _find_current; }
    // The row of the current place, -1 when none.
    qsizetype find_current_row() const;
    // Rows beyond this many are counted off the GUI thread when the rows allow it.
    static constexpr qsizetype FIND_ROWS_ON_GUI = 5000;

    // A term marked as the places found are, in the rows whose marks_term() holds: the results
    // view marks its search term in the hit lines. Empty marks nothing.
    void set_marked_term(const QString& term);

    // The marks drawn over row `row` besides the selection, in drawing order: the marked term,
    // then the places found.
    QList<QTextLayout::FormatRange> marks_of(qsizetype row) const;

    static const QColor FOUND_COLOR;
    static const QColor CURRENT_COLOR;

Q_SIGNALS:
    // A double-click on row `row` (not below the last one).
    void row_double_clicked(qsizetype row);
    void copy_available(bool yes);
    void copied();
    // The view moved for the reader otherwise than by its scroll bar's actions: to a place the
    // find bar stepped to, or on past an edge while selecting.
    void moved_by_reader();
    // The count of a new term, or of new rows, is in.
    void find_counted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid {
        QTextLayout layout;
        qint64 height = 0;  // of the text, in 1/64 pixels
    };

    // Heights in 1/64 pixels, summed in a Fenwick tree so that a row's place and the row at a
    // place take a logarithmic walk over any number of rows.
    qint64 _prefix(qsizetype row) const;  // the top of `row`
    qsizetype _row_at(qint64 y) const;
    void _set_height(qsizetype row, qint64 height);
    void _reset_heights(RowHeights made = {});
    static void _fill_heights(const LineRows& rows, qint64 line_estimate, RowHeights& out);
    // Back to estimates for the rows laid out since the last reset, for a new width: the
    // estimates do not depend on it, so the rest of the tree stands.
    void _forget_heights();
    qint64 _total() const { return _prefix(_heights.size()); }
    qint64 _gap_above(qsizetype row) const;
    qint64 _estimate(qsizetype row) const;

    Laid* _laid(qsizetype row);
    qreal _text_width() const;
    // Measures the rows from the top row down to the bottom of the viewport and sets the bar.
    void _settle();
    void _update_bar();
    void _to_end();
    void _take_colours();
    void _set_selection(RowPosition anchor, RowPosition cursor);
    void _place_find_bar();
    void _count_found();
    void _take_found(std::vector<FoundPlace> found);
    void _show_current();
    // Has the rows drawn empty read off the GUI thread, once the turn that met them is over.
    void _fetch_waiting();

    std::shared_ptr<const LineRows> _rows;
    std::unique_ptr<QTextDocument> _html;
    QList<quint32> _heights;     // 0: never laid out, the estimate stands
    QList<qint64> _tree;         // the Fenwick tree over the heights in use
    QList<qsizetype> _measured;  // the rows whose height is not the estimate, while few
    bool _measured_overflow = false;
    QCache<qsizetype, Laid> _cache;
    qsizetype _top_row = 0;
    qint64 _top_offset = 0;  // how far the viewport's top lies below the top row's top
    qreal _laid_width = -1;
    qint64 _line_estimate = 0;
    qsizetype _laid_out = 0;
    bool _settling = false;
    // Rows drawn empty until what they show is read.
    QList<qsizetype> _waiting;
    bool _fetch_due = false;
    WorkRunner* _fetch_runner = nullptr;

    RowPosition _anchor;
    RowPosition _cursor;
    bool _selecting = false;
    WorkRunner* _copy_runner = nullptr;

    FindBar* _find_bar = nullptr;
    WorkRunner* _find_runner = nullptr;
    std::shared_ptr<const FoldedPattern> _find_pattern;
    std::shared_ptr<const FoldedPattern> _marked_term;
    std::vector<FoundPlace> _found;
    qsizetype _find_current = -1;
    bool _find_counting = false;
};

}  // namespace qm
