#pragma once

// Chat lines: the line grammar, markup cleaning, and reading a whole chat log.
//
//   CHAT_LINE_RE  ^\[(?P<time>\d{2}:\d{2})\]\s\[(?P<account>[^\]]+)\]\s(?P<character>[^:]+):\s
//                 \[(?P<channel>[^\]]+)\]\s(?P<message>.*)$
//   NWN_TAG_RE    <color=[^>]*>|</color>|<[^>]+>
//
// Both are matched by hand on code points, with the character classes of charclass.h.

#include "base/wholefile.h"
#include "logs/parsedlog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace qm {

struct ChatLineFields {
    QString time;
    QString account;
    QString character;
    QString channel;
    QString message;

    friend bool operator==(const ChatLineFields&, const ChatLineFields&) = default;
};

// `line` is one text line without its line end and without trailing white space. Absent when
// it is not a chat line.
std::optional<ChatLineFields> parse_chat_line(QStringView line);

// Byte offsets of a chat line's fields within the line. `time` begins at 1 and the message
// runs to the end of the line.
struct ChatLineSpans {
    qsizetype time_end;
    qsizetype account_begin, account_end;
    qsizetype character_begin, character_end;
    qsizetype channel_begin, channel_end;
    qsizetype message_begin;
};

// The same grammar on UTF-8 bytes; an ill-formed sequence counts as one U+FFFD.
std::optional<ChatLineSpans> match_chat_line(QByteArrayView line) noexcept;

// Removes every NWN_TAG_RE match, then white space at both ends.
QString clean_tags(QStringView text);
QByteArray clean_tags_utf8(QByteArrayView text);

// Reads the whole file into `buffer`, reusing its capacity, bounded as read_regular_file
// bounds it; a read error part-way keeps what was read (holds_bytes).
ReadOutcome read_file_bytes(const QString& path, QByteArray& buffer);

// One chat line of a file as it stands in the file: right-trimmed, without its line end, its
// bytes not yet checked (ill-formed UTF-8 is still there; the spans are the same either way,
// since every delimiter is ASCII). `offset` is where the line begins in the file; `non_ascii`
// and `has_lt` may be true for a line without such bytes, never false for one with them.
struct RawChatLine {
    QByteArrayView line;
    ChatLineSpans spans;
    qsizetype offset;
    bool non_ascii;
    bool has_lt;
};

class ChatLineSink {
public:
    // False stops the walk.
    virtual bool add(const RawChatLine& line) = 0;

protected:
    ~ChatLineSink() = default;
};

// Hands every chat line of `bytes` to `sink`, in order: the lines the parser below keeps,
// with the same indices.
void walk_chat_lines(QByteArrayView bytes, ChatLineSink& sink);

// The chat lines of a file's raw bytes (any bytes; decoded by the rules of utf8.h). The result
// owns a compact copy of its lines only.
ParsedLog parse_chat_log(QByteArrayView bytes);
// The same into `log`, whose buffers are reused: a caller that parses many files keeps one
// log per thread, whose memory stays in use instead of being touched fresh for every file.
void parse_chat_log_into(QByteArrayView bytes, ParsedLog& log);

// Only the chat lines with the given indices (ascending, distinct), in order: line k of the
// result is line indices[k] of the whole log. Fewer when the log has fewer lines.
ParsedLog parse_chat_lines_at(QByteArrayView bytes, const QList<qint32>& indices);

// read_file_bytes and parse_chat_log; empty when the file cannot be read, also when it is
// too large to be read whole (`outcome`, when given, tells which).
ParsedLog read_parsed_lines(const QString& path, ReadOutcome* outcome = nullptr);

// The same for a log that must be read entirely, as for writing a copy of it: absent, with
// the reason in `error`, when the file cannot be opened, is too large, or a read fails
// part-way. `accept`, when given, sees the bytes before they are parsed and may refuse them
// with a reason of its own.
using AcceptBytes = std::function<std::optional<QString>(QByteArrayView bytes)>;
std::optional<ParsedLog> read_whole_log(const QString& path, QString* error = nullptr,
                                        const AcceptBytes& accept = {});

}  // namespace qm
