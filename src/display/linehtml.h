#pragma once

// The HTML pieces every chat view shares: escaping, speaker colours and the line templates.
// Output is built as UTF-8 and converted once, since the log text already is UTF-8.

#include "logs/parsedlog.h"
#include "logs/textview.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

namespace qm {

inline constexpr std::array<QStringView, 12> CHAR_COLORS = {
    u"#a8e870", u"#c8a84b", u"#7ecba8", u"#d4b870", u"#90c860", u"#e8c878",
    u"#60b890", u"#b8d870", u"#d8a848", u"#88c8a0", u"#c8d890", u"#a0b870"};

// "&" first, then "<" and ">"; nothing else.
QString html_esc(QStringView text);
void append_html_esc(QByteArray& out, QByteArrayView utf8);

// The speaker colour for the whole run: handed out in first-seen order, cycling after twelve
// names. Which speaker gets which colour depends on the order of requests, so every view
// requests at fixed moments on the GUI thread; the export and the archive's reading pane,
// which draw on workers, take the next free colours as they meet new names.
QString char_color(QStringView name);
QByteArrayView char_color_utf8(QUtf8StringView name);

enum class NoticeColor { Results, Viewer };

void append_plain_line(QByteArray& out, const ParsedLine& line, QByteArrayView color);
void append_spam_line(QByteArray& out, const ParsedLine& line);
void append_linked_spam_line(QByteArray& out, const ParsedLine& line, qsizetype index);
void append_collapsed_notice(QByteArray& out, qsizetype count, NoticeColor color);

}  // namespace qm
