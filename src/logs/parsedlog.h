#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUtf8StringView>

namespace qm {

// One chat line. The fields are views into the ParsedLog that produced the line and stay
// valid as long as any copy of that ParsedLog lives. All text is valid UTF-8.
struct ParsedLine {
    QUtf8StringView time;  // HH:MM as written (digits of any script)
    QUtf8StringView account;
    QUtf8StringView character;  // exact: not trimmed
    QUtf8StringView channel;
    QUtf8StringView message;        // markup included
    QUtf8StringView message_clean;  // markup removed, trimmed; may be empty
};

// The chat lines of one file, in file order; a line's index is its identity. The whole file's
// text lives in one buffer and each line costs a small fixed record, so a parsed file takes
// little more memory than the file itself. Copies are cheap and share the data.
class ParsedLog {
public:
    ParsedLog() = default;

    qsizetype size() const noexcept { return m_recs.size(); }
    bool isEmpty() const noexcept { return m_recs.isEmpty(); }
    ParsedLine line(qsizetype i) const noexcept;
    ParsedLine operator[](qsizetype i) const noexcept { return line(i); }

    // All text of the log in one buffer: each line's bytes, and a cleaned message where it is
    // not a slice of its line, lie between the line's start and the next line's start.
    QByteArrayView text() const noexcept { return m_text; }
    // The line whose part of text() holds the byte at `offset`.
    qsizetype line_at_offset(qsizetype offset) const noexcept;
    // Where line i's part of text() begins (text().size() for i == size()).
    qsizetype line_offset(qsizetype i) const noexcept
    {
        return i < size() ? qsizetype(m_recs[i].start) : m_text.size();
    }

    // Adds the lines of `more` after these, as if both had been read from one file: for a log
    // read piece by piece as it grows. False, and nothing added, when the text would be too
    // long for the 32-bit offsets.
    bool append(const ParsedLog& more);
    // Room for `text_bytes` of text and `lines` lines in all, so that appending up to them moves
    // nothing; and back to what is used, once nothing more comes.
    void reserve(qsizetype text_bytes, qsizetype lines);
    void squeeze();

    // Bytes held by this log's buffers (for the memory benchmarks).
    qsizetype memory_bytes() const noexcept;

    // Offsets of one line inside the text buffer. The fields follow each other in line order,
    // so the record stores each line's start and the field boundaries relative to it; a line
    // whose header does not fit 16-bit offsets keeps its record in `m_long`.
    struct Rec {
        quint32 start;
        quint32 message_end;
        quint32 clean_begin;  // the cleaned message is a slice of `m_text` as well
        quint32 clean_end;
        quint16 rel[8];  // time_end, account_begin/end, character_begin/end,
                         // channel_begin/end, message_begin; 0xFFFF in rel[7]: see m_long
    };
    struct LongRec {
        quint32 rel[8];
    };

private:
    friend class ParsedLogBuilder;
    QByteArray m_text;
    QList<Rec> m_recs;
    QList<LongRec> m_long;
};

}  // namespace qm
