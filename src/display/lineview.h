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

class QTextDocument;

namespace qm {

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

// What a view shows: the rows, built on demand from whatever the owner keeps. A row is asked
// for when it comes into sight or is copied; its margins are asked for more often and must be
// cheap. GUI thread, unless an implementation says otherwise.
class LineRows {
public:
    virtual ~LineRows() = default;
    virtual qsizetype size() const = 0;
    virtual RowText row(qsizetype i) const = 0;
    virtual RowMargins margins(qsizetype i) const = 0;
    // The row's text as copying gives it: by default its text with no-break spaces as spaces.
    virtual QString plain(qsizetype i) const;
    // A copy of the rows that another thread may read while this one is shown, for copying a
    // large selection there; null when the rows cannot be read off the GUI thread.
    virtual std::shared_ptr<const LineRows> for_worker() const { return nullptr; }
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

// Tests find a view by the object name its owner gives it; the `_for_tests` calls read what it
// shows.
class LineView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LineView(QWidget* parent = nullptr);
    ~LineView() override;

    // Shows `rows` from the top, or keeping row `keep` at the top when it is given.
    void set_rows(std::shared_ptr<const LineRows> rows, qsizetype keep = -1);
    // Shows a short fixed text instead of rows, through the rich-text import.
    void set_html(const QString& html);
    const LineRows* rows() const { return _rows.get(); }

    // The first row whose text is in sight, and bringing row `row` to the top.
    qsizetype top_row() const { return _top_row; }
    void scroll_to_row(qsizetype row);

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

Q_SIGNALS:
    void copy_available(bool yes);
    void copied();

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
    void _reset_heights();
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

    std::shared_ptr<const LineRows> _rows;
    std::unique_ptr<QTextDocument> _html;
    QList<quint32> _heights;  // 0: never laid out, the estimate stands
    QList<qint64> _tree;      // the Fenwick tree over the heights in use
    QCache<qsizetype, Laid> _cache;
    qsizetype _top_row = 0;
    qint64 _top_offset = 0;  // how far the viewport's top lies below the top row's top
    qreal _laid_width = -1;
    qint64 _line_estimate = 0;
    qsizetype _laid_out = 0;
    bool _settling = false;

    RowPosition _anchor;
    RowPosition _cursor;
    bool _selecting = false;
    WorkRunner* _copy_runner = nullptr;
};

}  // namespace qm
