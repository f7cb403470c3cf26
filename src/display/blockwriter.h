#pragma once

// Writing a view's document directly, block by block, so that it comes out exactly as Qt's
// HTML import would make it of the view's markup. The import takes seconds and much memory for
// tens of thousands of lines, while writing the blocks through a cursor takes a fraction of
// that. Any thread, on a document no other thread touches.

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

class QTextDocument;

namespace qm {

struct RowText;

// The formats Qt's HTML import gives the markup's elements: it keeps colours, weights, slants
// and margins other than zero, and drops padding, borders, opacity, widths and relative font
// sizes. The tests of the views compare the documents with the import's.
QTextCharFormat coloured(QStringView color, bool bold = false, bool italic = false);
QTextBlockFormat margins(qreal top, qreal bottom, qreal left = 0);

// Writes blocks and text through a cursor as the HTML import does: white space that is not a
// no-break space is collapsed to one space and dropped at the start of a block, and text of one
// format that follows text of the same format joins it. Formats are told apart by address, so
// each must stay where it is while the writer lives.
class BlockWriter {
public:
    explicit BlockWriter(QTextDocument& doc);
    // Writes one block into a line view's row instead: its text, formats and margins.
    explicit BlockWriter(RowText& row);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // False once a text held a character that the import makes a block of (a paragraph
    // separator) or that a cursor treats as a frame's bound: the markup must then be imported
    // after all.
    bool exact() const { return _exact; }

    void block(const QTextBlockFormat& block, const QTextCharFormat& chars);
    void text(QStringView text, const QTextCharFormat& format);
    void utf8(QByteArrayView text, const QTextCharFormat& format);
    // Log text cut as append_log_text cuts it; the note of what was left out takes the format
    // of the text with the gold colour and italics of its span.
    void log_text(QByteArrayView text, const QTextCharFormat& format, qsizetype max_chars);
    void flush();

private:
    QTextCursor _cursor;
    RowText* _row = nullptr;
    QString _pending;
    const QTextCharFormat* _format = nullptr;
    QHash<const QTextCharFormat*, QTextCharFormat> _notes;
    bool _first = true;
    bool _drop_space = true;
    bool _exact = true;
};

}  // namespace qm
