/*
 * Keeps what a search result stores of a log in little memory, and reads the lines back from the
 * log later. LineRuns stores for each run its first number and its position; a run's length is not
 * stored but follows from the next run's position, or from m_size for the last run. SmallNumbers
 * packs its values at one byte width, which grows when a larger value comes. keep_log_facts
 * records a fingerprint and the speakers, and read_shown_lines later parses lines by number only
 * if the log still begins with the bytes of that fingerprint.
 */
#include "search/hitgroup.h"

#include "base/buffers.h"
#include "logs/chatline.h"
#include "logs/textview.h"
#include "search/speakernumbers.h"

#include <QThreadStorage>

#include <algorithm>

namespace qm {

LineRuns::LineRuns(std::initializer_list<qint32> ascending)
{
    for (const qint32 index : ascending)
        append(index);
}

LineRuns::LineRuns(const QList<qint32>& ascending)
{
    for (const qint32 index : ascending)
        append(index);
}

void LineRuns::append(qint32 index)
{
    Q_ASSERT(m_size == 0 || index > (*this)[m_size - 1]);
    // The number that would continue the last run is its first plus its length. With the single
    // run {5, 0} and m_size 3, the list is 5, 6, 7: appending 8 only raises m_size, while 10 adds
    // the run {10, 3}.
    if (m_runs.isEmpty() ||
        qint64(index) != qint64(m_runs.constLast().first) + (m_size - m_runs.constLast().position))
        m_runs.append({index, qint32(m_size)});
    ++m_size;
}

void LineRuns::append_range(qint32 first, qint32 count)
{
    if (count <= 0)
        return;
    append(first);
    // The rest continue the run that `first` now ends.
    m_size += count - 1;
}

void LineRuns::truncate(qsizetype count)
{
    if (count >= m_size)
        return;
    // Runs that start at or past the cut go; the one left last is shortened by m_size alone. A
    // negative count empties the list.
    while (!m_runs.isEmpty() && m_runs.constLast().position >= count)
        m_runs.removeLast();
    m_size = std::max<qsizetype>(count, 0);
}

qint32 LineRuns::operator[](qsizetype position) const noexcept
{
    Q_ASSERT(position >= 0 && position < m_size);
    const auto after =
        std::upper_bound(m_runs.cbegin(), m_runs.cend(), position,
                         [](qsizetype p, const Run& run) { return p < qsizetype(run.position); });
    const Run& run = *(after - 1);
    return run.first + qint32(position - run.position);
}

bool LineRuns::contains(qint32 index) const noexcept
{
    // The last run starting at or before `index` is the only one that can hold it. With runs {5,
    // 0} and {10, 3}, 8 falls to the first, whose length is 3, and 8 - 5 is not below 3.
    const auto after = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                                        [](qint32 i, const Run& run) { return i < run.first; });
    if (after == m_runs.cbegin())
        return false;
    const Run& run = *(after - 1);
    const qsizetype length =
        (after == m_runs.cend() ? m_size : qsizetype(after->position)) - run.position;
    return qint64(index) - run.first < length;
}

QList<qint32> LineRuns::first(qsizetype count) const
{
    count = std::clamp<qsizetype>(count, 0, m_size);
    QList<qint32> out;
    out.reserve(count);
    for (auto it = begin(); out.size() < count; ++it)
        out.append(*it);
    return out;
}

LineRuns::const_iterator LineRuns::begin() const noexcept
{
    // The iterator points into the storage of m_runs, so it must not be used after the list
    // changes.
    const_iterator it;
    it.m_runs = m_runs.constData();
    it.m_run_count = m_runs.size();
    return it;
}

LineRuns::const_iterator LineRuns::end() const noexcept
{
    const_iterator it = begin();
    // Only the position is set, as comparison looks at nothing else; the run index stays 0.
    it.m_position = m_size;
    return it;
}

bool operator==(const LineRuns& a, const LineRuns& b) noexcept
{
    // Appending always extends a run where it can, so equal lists have equal runs.
    return a.m_size == b.m_size &&
           std::equal(a.m_runs.cbegin(), a.m_runs.cend(), b.m_runs.cbegin(), b.m_runs.cend(),
                      [](const LineRuns::Run& x, const LineRuns::Run& y) {
                          return x.first == y.first && x.position == y.position;
                      });
}

void SmallNumbers::append(qint32 value)
{
    Q_ASSERT(value >= 0);
    // Testing the width first keeps the shift at 16 bits or less. At width 1, 300 widens to 2 and
    // is stored as the bytes 44 and 1.
    if (m_width < 4 && value >= (qint32(1) << (8 * m_width)))
        widen(value < (1 << 16) ? 2 : 4);
    const auto u = quint32(value);
    const char bytes[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    m_bytes.append(bytes, m_width);
}

void SmallNumbers::assign(const qint32* values, qsizetype count)
{
    // An empty input has no largest element to read, so it counts as 0 and gets width 1.
    const qint32 largest = count == 0 ? 0 : *std::max_element(values, values + count);
    Q_ASSERT(count == 0 || *std::min_element(values, values + count) >= 0);
    m_width = largest < (1 << 8) ? 1 : largest < (1 << 16) ? 2 : 4;
    m_bytes.resize(count * m_width);
    auto* out = reinterpret_cast<uchar*>(m_bytes.data());
    // A loop per width: the one-byte loop, nearly every log's, goes by whole vectors.
    switch (m_width) {
    case 1:
        for (qsizetype p = 0; p < count; ++p)
            out[p] = uchar(values[p]);
        break;
    case 2:
        for (qsizetype p = 0; p < count; ++p) {
            out[2 * p] = uchar(values[p]);
            out[2 * p + 1] = uchar(quint32(values[p]) >> 8);
        }
        break;
    default:
        for (qsizetype p = 0; p < count; ++p)
            for (int k = 0; k < 4; ++k)
                *out++ = uchar(quint32(values[p]) >> (8 * k));
        break;
    }
}

void SmallNumbers::widen(int width)
{
    SmallNumbers wider;
    wider.m_width = width;
    // Capacity is carried over as a count of numbers, so room reserved earlier still serves.
    wider.m_bytes.reserve(std::max(m_bytes.capacity() / m_width, size()) * width);
    for (qsizetype p = 0; p < size(); ++p)
        wider.append((*this)[p]);
    *this = std::move(wider);
}
ScannedBytes fingerprint(QByteArrayView bytes) noexcept
{
    // A fixed seed: the hash must come out the same on every reading within the run.
    constexpr size_t SEED = 0x51c7a3e5;
    return {bytes.size(), quint64(qHashBits(bytes.data(), size_t(bytes.size()), SEED))};
}

bool begins_with_scanned(QByteArrayView bytes, const ScannedBytes& scanned) noexcept
{
    // The size is compared first because first() needs that many bytes.
    return bytes.size() >= scanned.size && fingerprint(bytes.first(scanned.size)) == scanned;
}

void keep_log_facts(HitGroup& group, const ParsedLog& parsed, QByteArrayView bytes)
{
    group.scanned = fingerprint(bytes);
    keep_speakers(
        group, [&](qint32 index) { return bytes_of(parsed[index].character); },
        [](QByteArrayView speaker) { return speaker.toByteArray(); });
}

std::optional<ParsedLog> read_shown_lines(const HitGroup& group, qsizetype count)
{
    // One buffer per thread, kept between logs; a huge one is let go.
    static QThreadStorage<QByteArray> buffers;
    QByteArray& buffer = buffers.localData();
    std::optional<ParsedLog> lines;
    if (holds_bytes(read_file_bytes(group.entry.path, buffer)) &&
        begins_with_scanned(buffer, group.scanned)) {
        const QByteArrayView scanned = QByteArrayView(buffer).first(qsizetype(group.scanned.size));
        lines = parse_chat_lines_at(scanned, group.show_indices.first(count));
        // A partial result would break the match between positions and shown lines, so it is
        // dropped whole.
        if (lines->size() != count)
            lines.reset();
    }
    let_go_if_huge(buffer);
    return lines;
}

}  // namespace qm
