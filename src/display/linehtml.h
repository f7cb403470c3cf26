#pragma once

// The HTML pieces every chat view shares: escaping, speaker colours and the line templates.
// Output is built as UTF-8 and converted once, since the log text already is UTF-8.

#include "logs/parsedlog.h"
#include "logs/textview.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <limits>

namespace qm {

inline constexpr std::array<QStringView, 12> CHAR_COLORS = {
    u"#a8e870", u"#c8a84b", u"#7ecba8", u"#d4b870", u"#90c860", u"#e8c878",
    u"#60b890", u"#b8d870", u"#d8a848", u"#88c8a0", u"#c8d890", u"#a0b870"};

// "&" first, then "<" and ">"; nothing else.
QString html_esc(QStringView text);
void append_html_esc(QByteArray& out, QByteArrayView utf8);

// How many characters (code points) of one piece of log text a template inserts. Qt lays out
// an unbroken line in time that grows much faster than its length: a message of a megabyte
// holds the GUI thread for a minute. So the views cut each piece after VIEW_TEXT_CHARS and say
// how much they left out; the exports and the command-line driver keep every character.
inline constexpr qsizetype VIEW_TEXT_CHARS = 10000;
inline constexpr qsizetype WHOLE_TEXT = std::numeric_limits<qsizetype>::max();

// Where a view cuts one piece of log text (valid UTF-8): the bytes of the first `max_chars`
// characters it keeps, and the number of characters it leaves out (0: none, all bytes kept).
struct TextCut {
    qsizetype kept_bytes;
    qsizetype left_chars;
};
TextCut cut_log_text(QByteArrayView utf8, qsizetype max_chars);

// Appends the escaped log text (valid UTF-8). Beyond `max_chars` characters only the first
// `max_chars` are appended, then "&#8230;" and a note of how many characters were left out.
void append_log_text(QByteArray& out, QByteArrayView utf8, qsizetype max_chars = WHOLE_TEXT);

// The speaker colour for the whole run: handed out in first-seen order, cycling after twelve
// names. Which speaker gets which colour depends on the order of requests, so every view
// requests at fixed moments on the GUI thread; the export and the archive's reading pane,
// which draw on workers, take the next free colours as they meet new names.
QString char_color(QStringView name);
QByteArrayView char_color_utf8(QUtf8StringView name);

enum class NoticeColor { Results, Viewer };

// The pieces the line templates share: the time, the speaker in its colour and the channel,
// each in its span; and the whole line as plain text, "[time] speaker [channel] message".
void append_line_head(QByteArray& out, const ParsedLine& line, QByteArrayView color,
                      qsizetype max_chars = WHOLE_TEXT);
void append_flat_line(QByteArray& out, const ParsedLine& line, qsizetype max_chars = WHOLE_TEXT);

// The line templates insert the speaker, channel and message through append_log_text.
void append_plain_line(QByteArray& out, const ParsedLine& line, QByteArrayView color,
                       qsizetype max_chars = WHOLE_TEXT);
void append_spam_line(QByteArray& out, const ParsedLine& line, qsizetype max_chars = WHOLE_TEXT);
void append_linked_spam_line(QByteArray& out, const ParsedLine& line, qsizetype index,
                             qsizetype max_chars = WHOLE_TEXT);
void append_collapsed_notice(QByteArray& out, qsizetype count, NoticeColor color);

}  // namespace qm
