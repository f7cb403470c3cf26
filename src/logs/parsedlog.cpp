/*
 * Stores parsed lines as compact records of offsets into one shared text buffer, and builds string
 * views from them on request. Offsets too large for a record's 16-bit fields sit in a side table.
 * Joining two logs therefore means shifting offsets and side-table indexes, not parsing again.
 */
#include "logs/parsedlog.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace qm {

// The views point into m_text, so they hold only until that buffer is changed or reallocated.
ParsedLine ParsedLog::line(qsizetype i) const noexcept
{
    const Rec& r = m_recs[i];
    quint32 rel[8];
    // 0xFFFF in the last slot marks a long record, whose first two slots hold the low and high
    // half of its index in m_long.
    if (r.rel[7] == 0xFFFF) {
        const LongRec& l = m_long[r.rel[0] | (qsizetype(r.rel[1]) << 16)];
        std::copy(std::begin(l.rel), std::end(l.rel), rel);
    } else {
        std::copy(std::begin(r.rel), std::end(r.rel), rel);
    }
    const char* const text = m_text.constData();
    const char* const b = text + r.start;
    return ParsedLine{
        QUtf8StringView(b + 1, rel[0] - 1),
        QUtf8StringView(b + rel[1], rel[2] - rel[1]),
        QUtf8StringView(b + rel[3], rel[4] - rel[3]),
        QUtf8StringView(b + rel[5], rel[6] - rel[5]),
        QUtf8StringView(b + rel[7], qsizetype(r.message_end - r.start) - rel[7]),
        QUtf8StringView(text + r.clean_begin, qsizetype(r.clean_end - r.clean_begin)),
    };
}

qsizetype ParsedLog::line_at_offset(qsizetype offset) const noexcept
{
    // With starts 0, 40 and 90, offset 40 finds the record at 90 and yields 1; an offset before
    // the first start yields -1.
    const auto after = std::upper_bound(m_recs.begin(), m_recs.end(), quint64(offset),
                                        [](quint64 o, const Rec& r) { return o < r.start; });
    return qsizetype(after - m_recs.begin()) - 1;
}

bool ParsedLog::append(const ParsedLog& more)
{
    const qsizetype base = m_text.size();
    // Checked before anything is changed, so a refused append leaves this log as it was.
    if (base + more.m_text.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return false;
    const qsizetype long_base = m_long.size();
    m_text.append(more.m_text);
    m_long.append(more.m_long);
    m_recs.reserve(m_recs.size() + more.m_recs.size());
    for (Rec r : more.m_recs) {
        r.start += quint32(base);
        r.message_end += quint32(base);
        r.clean_begin += quint32(base);
        r.clean_end += quint32(base);
        if (r.rel[7] == 0xFFFF) {
            // Index 70000 is stored as 4464 and 1, since 65536 + 4464 = 70000.
            const qsizetype index = (r.rel[0] | (qsizetype(r.rel[1]) << 16)) + long_base;
            r.rel[0] = quint16(index & 0xFFFF);
            r.rel[1] = quint16(index >> 16);
        }
        m_recs.append(r);
    }
    return true;
}

void ParsedLog::reserve(qsizetype text_bytes, qsizetype lines)
{
    m_text.reserve(text_bytes);
    m_recs.reserve(lines);
}

void ParsedLog::squeeze()
{
    m_text.squeeze();
    m_recs.squeeze();
    m_long.squeeze();
}

qsizetype ParsedLog::memory_bytes() const noexcept
{
    // Counts capacity rather than size, so spare room from reserve() is included until squeeze().
    return m_text.capacity() + m_recs.capacity() * qsizetype(sizeof(Rec)) +
           m_long.capacity() * qsizetype(sizeof(LongRec));
}

}  // namespace qm
