#include "display/resultsdocument.h"

#include "base/utf8.h"
#include "display/linehtml.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <array>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The formats Qt's HTML import gives the markup's elements: it keeps colours, weights, slants
// and margins other than zero, and drops padding, borders, opacity, widths and relative font
// sizes. The test of this file compares every block with the import's.
QTextCharFormat coloured(QStringView color, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(QColor(color));
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    return f;
}

QTextBlockFormat margins(qreal top, qreal bottom, qreal left = 0)
{
    QTextBlockFormat f;
    if (top != 0)
        f.setTopMargin(top);
    if (bottom != 0)
        f.setBottomMargin(bottom);
    if (left != 0)
        f.setLeftMargin(left);
    return f;
}

// The markup's context line opens so; no escaped log text can hold it.
constexpr QStringView CONTEXT_MARKUP = u"<div style=\"margin:1px 0;color:#374151;\">";

}  // namespace

QString on_screen(QString markup)
{
    const QString on_screen_open =
        u"<div style=\"margin:1px 0;color:"_s + CONTEXT_COLOR_ON_SCREEN + u";\">"_s;
    return markup.replace(CONTEXT_MARKUP.toString(), on_screen_open);
}

namespace {

struct Formats {
    QTextBlockFormat header_block = margins(18, 6);
    QTextBlockFormat line_block = margins(1, 1);
    QTextBlockFormat translation_block = margins(0, 2, 28);
    QTextBlockFormat plain_block;

    QTextCharFormat none;
    QTextCharFormat gold = coloured(u"#c8a84b");
    QTextCharFormat gold_bold = coloured(u"#c8a84b", true);
    QTextCharFormat time = coloured(u"#4b5563");
    QTextCharFormat channel = coloured(u"#6b7280");
    QTextCharFormat context = coloured(CONTEXT_COLOR_ON_SCREEN);
    QTextCharFormat spam = coloured(u"#ff6b6b");
    QTextCharFormat gap = coloured(u"#2d3748");
    QTextCharFormat collapsed = coloured(u"#6b8f5a", false, true);
    QTextCharFormat translation = coloured(u"#8ab840", false, true);
    // The speaker in each of the colours, bold.
    std::array<QTextCharFormat, CHAR_COLORS.size()> speaker;
    std::array<QByteArray, CHAR_COLORS.size()> color_names;

    Formats()
    {
        for (size_t i = 0; i < CHAR_COLORS.size(); ++i) {
            speaker[i] = coloured(CHAR_COLORS[i], true);
            color_names[i] = CHAR_COLORS[i].toUtf8();
        }
    }

    const QTextCharFormat& speaker_in(QByteArrayView color) const
    {
        for (size_t i = 0; i < CHAR_COLORS.size(); ++i)
            if (color == color_names[i])
                return speaker[i];
        Q_UNREACHABLE();
        return none;
    }
};

// White space that the import collapses: any but the no-break space and the paragraph
// separator.
bool collapses(char16_t u)
{
    if (u < 0x80)
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    return QChar::isSpace(u) && u != QChar::Nbsp && u != QChar::ParagraphSeparator;
}

// Writes blocks and text through a cursor as the HTML import does: white space that is not a
// no-break space is collapsed to one space and dropped at the start of a block, and text of one
// format that follows text of the same format joins it.
class BlockWriter {
public:
    explicit BlockWriter(QTextDocument& doc)
        : _cursor(&doc)
    {
        _cursor.beginEditBlock();
    }
    ~BlockWriter()
    {
        flush();
        _cursor.endEditBlock();
    }

    // False once a text held a character that the import makes a block of (a paragraph
    // separator) or that a cursor treats as a frame's bound.
    bool exact() const { return _exact; }

    void block(const QTextBlockFormat& block, const QTextCharFormat& chars)
    {
        flush();
        if (_first) {
            _cursor.setBlockFormat(block);
            _cursor.setBlockCharFormat(chars);
            _first = false;
        } else {
            _cursor.insertBlock(block, chars);
        }
        _drop_space = true;
    }

    void text(QStringView text, const QTextCharFormat& format)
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
    void utf8(QByteArrayView text, const QTextCharFormat& format)
    {
        if (!text.isEmpty())
            this->text(decode_utf8(text), format);
    }

    // Log text cut as append_log_text cuts it; the note of what was left out takes the format
    // of the text with the gold colour and italics of its span.
    void log_text(QByteArrayView text, const QTextCharFormat& format, qsizetype max_chars)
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
            note = _notes.insert(&format, f);
        }
        this->text(u" [%1 weitere Zeichen nicht angezeigt]"_s.arg(cut.left_chars), *note);
    }

    void flush()
    {
        if (_pending.isEmpty())
            return;
        _cursor.insertText(_pending, *_format);
        _pending.clear();
    }

private:
    QTextCursor _cursor;
    QString _pending;
    const QTextCharFormat* _format = nullptr;
    QHash<const QTextCharFormat*, QTextCharFormat> _notes;
    bool _first = true;
    bool _drop_space = true;
    bool _exact = true;
};

class DocumentSink final : public ResultsSink {
public:
    DocumentSink(BlockWriter& out, const Formats& formats, const OsConventions& os)
        : _out(out)
        , _f(formats)
        , _os(os)
    {}

    void begin_lines(const ParsedLog&, qsizetype) override {}

    void header(const LogEntry& entry) override
    {
        // The date goes into the markup unescaped; one that could be read as markup is left
        // to the import.
        if (entry.date.contains(u'<') || entry.date.contains(u'&'))
            _markup_needed = true;
        _out.block(_f.header_block, _f.gold);
        _out.text(entry.date, _f.gold_bold);
        _out.text(u" \u00a0 ", _f.gold);
        _out.text(_os.file_name(entry.path), _f.gold);
    }
    void changed_note() override
    {
        _out.block(_f.plain_block, _f.gold);
        _out.text(u"Diese Datei wurde seit der Suche verändert; ihre Zeilen werden nicht "
                  u"angezeigt. Bitte neu suchen.",
                  _f.gold);
    }
    void gap() override
    {
        _out.block(_f.plain_block, _f.gap);
        _out.text(u"[...]", _f.gap);
    }
    void hit_line(const ParsedLine& line, QByteArrayView color) override
    {
        _out.block(_f.line_block, _f.none);
        _out.text(u"\u25ba ", _f.gold_bold);
        _out.text(u"[", _f.time);
        _out.utf8(bytes_of(line.time), _f.time);
        _out.text(u"]\u00a0", _f.time);
        const QTextCharFormat& speaker = _f.speaker_in(color);
        _out.log_text(bytes_of(line.character), speaker, VIEW_TEXT_CHARS);
        _out.text(u"\u00a0", speaker);
        _out.text(u"[", _f.channel);
        _out.log_text(bytes_of(line.channel), _f.channel, VIEW_TEXT_CHARS);
        _out.text(u"]\u00a0", _f.channel);
        _out.log_text(bytes_of(line.message_clean), _f.none, VIEW_TEXT_CHARS);
    }
    void context_line(const ParsedLine& line) override
    {
        _out.block(_f.line_block, _f.context);
        flat_line(line, _f.context);
    }
    void spam_line(const ParsedLine& line) override
    {
        _out.block(_f.line_block, _f.spam);
        _out.text(u"\u26a0", _f.spam);
        flat_line(line, _f.spam);
    }
    void collapsed_spam(qsizetype count) override
    {
        _out.block(_f.plain_block, _f.collapsed);
        _out.text(u"\u2014\u2014 [%1 Dialog-Zeile(n) ausgeblendet] \u2014\u2014"_s.arg(count),
                  _f.collapsed);
    }
    void translation(const Translation& t) override
    {
        _out.block(_f.translation_block, _f.translation);
        _out.text(u"\u21b3 ", _f.translation);
        _out.log_text(t.language.toUtf8(), _f.translation, VIEW_TEXT_CHARS);
        _out.text(u": ", _f.translation);
        _out.log_text(t.text.toUtf8(), _f.translation, VIEW_TEXT_CHARS);
    }

    void cut_notice(const ViewCut& cut)
    {
        _out.block(_f.plain_block, _f.gold);
        _out.text(cut_notice_text(cut), _f.gold);
    }

    bool markup_needed() const { return _markup_needed || !_out.exact(); }

private:
    void flat_line(const ParsedLine& line, const QTextCharFormat& format)
    {
        _out.text(u"[", format);
        _out.utf8(bytes_of(line.time), format);
        _out.text(u"]\u00a0", format);
        _out.log_text(bytes_of(line.character), format, VIEW_TEXT_CHARS);
        _out.text(u"\u00a0[", format);
        _out.log_text(bytes_of(line.channel), format, VIEW_TEXT_CHARS);
        _out.text(u"]\u00a0", format);
        _out.log_text(bytes_of(line.message_clean), format, VIEW_TEXT_CHARS);
    }

    BlockWriter& _out;
    const Formats& _f;
    const OsConventions& _os;
    bool _markup_needed = false;
};

}  // namespace

void fill_results_document(QTextDocument& doc, const HitGroups& hits, const ViewCut& cut,
                           bool hide_spam, const LineColors& colors, const OsConventions& os,
                           QList<qsizetype>* changed, const std::function<bool()>& stop)
{
    const Formats formats;
    const qsizetype changed_before = changed ? changed->size() : 0;
    bool markup_needed = false;
    {
        BlockWriter writer(doc);
        DocumentSink sink(writer, formats, os);
        walk_hits(sink, hits, cut, hide_spam, colors, changed, stop);
        if (cut.left_files > 0)
            sink.cut_notice(cut);
        markup_needed = sink.markup_needed();
    }
    if (!markup_needed || (stop && stop()))
        return;
    if (changed)
        changed->resize(changed_before);
    doc.setHtml(on_screen(results_view_html(hits, cut, hide_spam, colors, os, changed)));
}

}  // namespace qm
