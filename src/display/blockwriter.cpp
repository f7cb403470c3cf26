/*
 * Turns text into formatted runs of a document, or of a single row. Text gathers in `_pending`
 * while the format's address stays the same; a new format, a new block or the destructor flushes
 * it to the cursor or the row. `_drop_space` outlives a change of format, so a space that ends one
 * run swallows a space that begins the next.
 */
#include "display/blockwriter.h"

#include "base/utf8.h"
#include "display/linehtml.h"
#include "display/lineview.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// White space that the import collapses: any but the no-break space and the paragraph
// separator.
bool collapses(char16_t u)
{
    if (u < 0x80)
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    return QChar::isSpace(u) && u != QChar::Nbsp && u != QChar::ParagraphSeparator;
}

}  // namespace

QTextCharFormat coloured(QStringView color, bool bold, bool italic)
{
    QTextCharFormat f;
    f.setForeground(QColor(color));
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    return f;
}

QTextBlockFormat margins(qreal top, qreal bottom, qreal left)
{
    QTextBlockFormat f;
    // A zero margin is left unset, not stored as 0: formats are compared by the properties they
    // hold.
    if (top != 0)
        f.setTopMargin(top);
    if (bottom != 0)
        f.setBottomMargin(bottom);
    if (left != 0)
        f.setLeftMargin(left);
    return f;
}

BlockWriter::BlockWriter(QTextDocument& doc)
    : _cursor(&doc)
{
    _cursor.beginEditBlock();
}

BlockWriter::BlockWriter(RowText& row)
    : _row(&row)
{}

BlockWriter::~BlockWriter()
{
    flush();
    if (!_row)
        _cursor.endEditBlock();
}

void BlockWriter::block(const QTextBlockFormat& block, const QTextCharFormat& chars)
{
    // Text still waiting belongs to the block before.
    flush();
    if (_row) {
        _row->margins = {block.topMargin(), block.bottomMargin(), block.leftMargin()};
        _row->block_chars = chars;
    } else if (_first) {
        // An empty document already has one block, which the first call formats; inserting would
        // leave a blank one above it.
        _cursor.setBlockFormat(block);
        _cursor.setBlockCharFormat(chars);
        _first = false;
    } else {
        _cursor.insertBlock(block, chars);
    }
    _drop_space = true;
}

void BlockWriter::text(QStringView text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    if (&format != _format) {
        flush();
        _format = &format;
    }
    // Text passes unchanged in runs; only white space to drop or to turn into a space
    // breaks a run.
    const QChar* run = text.begin();
    for (const QChar* p = text.begin(); p != text.end(); ++p) {
        const char16_t u = p->unicode();
        if (!collapses(u)) {
            _drop_space = false;
            if (u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1)
                _exact = false;
            continue;
        }
        // The first plain space of a gap stays in the run uncopied. In "a", space, tab, "b" the
        // tab ends the run "a " and adds nothing; in "a", tab, "b" it ends "a" and adds a space.
        // Both give "a b".
        if (u == u' ' && !_drop_space) {
            _drop_space = true;
            continue;
        }
        _pending.append(run, p - run);
        if (!_drop_space)
            _pending += u' ';
        _drop_space = true;
        run = p + 1;
    }
    _pending.append(run, text.end() - run);
}

void BlockWriter::utf8(QByteArrayView text, const QTextCharFormat& format)
{
    if (!text.isEmpty())
        this->text(decode_utf8(text), format);
}

void BlockWriter::log_text(QByteArrayView text, const QTextCharFormat& format, qsizetype max_chars)
{
    const TextCut cut = cut_log_text(text, max_chars);
    utf8(text.first(cut.kept_bytes), format);
    if (cut.left_chars == 0)
        return;
    this->text(u"\u2026", format);
    auto note = _notes.constFind(&format);
    if (note == _notes.cend()) {
        QTextCharFormat f = format;
        f.setForeground(QColor(u"#c8a84b"));
        f.setFontItalic(true);
        // An insert may move notes stored earlier, but no waiting text points at one: the ellipsis
        // above has already switched `_format` to the caller's format.
        note = _notes.insert(&format, f);
    }
    this->text(u" [%1 weitere Zeichen nicht angezeigt]"_s.arg(cut.left_chars), *note);
}

void BlockWriter::flush()
{
    if (_pending.isEmpty())
        return;
    if (_row) {
        // Comes before the text is added, since the range starts at the old length: 5 characters
        // in the row and 3 waiting give start 5, length 3.
        _row->formats.append({int(_row->text.size()), int(_pending.size()), *_format});
        _row->text += _pending;
    } else {
        _cursor.insertText(_pending, *_format);
    }
    _pending.clear();
}

}  // namespace qm
