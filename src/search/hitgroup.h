#pragma once

// The result of a search, apart from the engine that makes it: what the display, the archive
// and the export keep and read of a result, so that they need not include the engine. A group
// keeps line numbers, not lines; the read-back below gives the lines again.

#include "logs/logentry.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"
#include "logs/translations.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

namespace qm {

// How many changes of speaker the context shows on each side of a hit.
inline constexpr int CONTEXT_EXCHANGES = 2;

// What a scan read of a log: how many bytes, and a hash of them. The game only appends to a
// log, so a later reading whose first `size` bytes give the same hash sees the lines the scan
// saw, at the same indices.
struct ScannedBytes {
    qint64 size = 0;
    quint64 hash = 0;

    friend bool operator==(const ScannedBytes&, const ScannedBytes&) = default;
};
ScannedBytes fingerprint(QByteArrayView bytes) noexcept;
// Whether `bytes` still begin with the bytes a scan read: the log only grew since, if at all.
bool begins_with_scanned(QByteArrayView bytes, const ScannedBytes& scanned) noexcept;

// Ascending, distinct line numbers, kept as runs of consecutive numbers: the shown lines of a
// result are the hits and whole speaker runs around them, so a broad result holds a few bytes
// per run of lines instead of four per line. Position p is the p-th number of the list.
class LineRuns {
public:
    struct Run {
        qint32 first;     // the first number of the run
        qint32 position;  // its position in the list
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = qint32;
        using difference_type = qsizetype;
        using pointer = const qint32*;
        using reference = qint32;

        const_iterator() = default;
        qint32 operator*() const noexcept
        {
            return m_runs[m_run].first + qint32(m_position - m_runs[m_run].position);
        }
        const_iterator& operator++() noexcept
        {
            ++m_position;
            if (m_run + 1 < m_run_count && m_position == m_runs[m_run + 1].position)
                ++m_run;
            return *this;
        }
        const_iterator operator++(int) noexcept
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept
        {
            return a.m_position == b.m_position;
        }

    private:
        friend class LineRuns;
        const Run* m_runs = nullptr;
        qsizetype m_run_count = 0;
        qsizetype m_run = 0;
        qsizetype m_position = 0;
    };

    LineRuns() = default;
    LineRuns(std::initializer_list<qint32> ascending);
    LineRuns(const QList<qint32>& ascending);  // NOLINT: a list converts where one is given

    // `index` must be greater than the last number.
    void append(qint32 index);
    // The `count` numbers from `first` on; `first` must be greater than the last number.
    void append_range(qint32 first, qint32 count);
    void truncate(qsizetype count);
    void squeeze() { m_runs.squeeze(); }

    qsizetype size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    qint32 operator[](qsizetype position) const noexcept;
    qint32 last() const noexcept
    {
        Q_ASSERT(m_size > 0);
        return m_runs.constLast().first + qint32(m_size - 1 - m_runs.constLast().position);
    }
    bool contains(qint32 index) const noexcept;
    // The first `count` numbers, as a plain list.
    QList<qint32> first(qsizetype count) const;
    QList<qint32> to_list() const { return first(m_size); }
    qsizetype run_count() const noexcept { return m_runs.size(); }

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    friend bool operator==(const LineRuns& a, const LineRuns& b) noexcept;

private:
    QList<Run> m_runs;
    qsizetype m_size = 0;
};

// Small numbers, one per shown line, each in as few bytes as the largest needs: a log's shown
// lines have few speakers, so the speaker of a line mostly takes one byte.
class SmallNumbers {
public:
    void reserve(qsizetype count) { m_bytes.reserve(count * m_width); }
    void append(qint32 value);
    // Replaces the numbers by `count` values at once, in the width the largest needs.
    void assign(const qint32* values, qsizetype count);
    void truncate(qsizetype count) { m_bytes.truncate(count * m_width); }
    void squeeze() { m_bytes.squeeze(); }
    void clear()
    {
        m_bytes.clear();
        m_width = 1;
    }
    qsizetype size() const noexcept { return m_bytes.size() / m_width; }
    // Inline: the scan reads the number of every shown line.
    qint32 operator[](qsizetype position) const noexcept
    {
        const auto* at = reinterpret_cast<const uchar*>(m_bytes.constData()) + position * m_width;
        switch (m_width) {
        case 1:
            return at[0];
        case 2:
            return qint32(at[0] | (at[1] << 8));
        default:
            return qint32(quint32(at[0]) | (quint32(at[1]) << 8) | (quint32(at[2]) << 16) |
                          (quint32(at[3]) << 24));
        }
    }
    // Bytes held, for the driver's figures.
    qsizetype held_bytes() const noexcept { return m_bytes.capacity(); }

private:
    void widen(int width);
    QByteArray m_bytes;
    int m_width = 1;
};

// The result for one chat log with at least one hit. Built once, never changed afterwards.
// It keeps line numbers, not lines: the text is read again from the log when it is shown
// (read_shown_lines), so a broad result costs little memory.
struct HitGroup {
    LogEntry entry;
    LineRuns hit_indices;   // never empty
    LineRuns show_indices;  // the hits and their context
    KeptTranslations translations;
    SpamSet spam_indices;  // the Dialog spam among the lines up to the last shown one
    // The speaker of each shown line (an index into `speakers`, by position in show_indices),
    // so that colours can be drawn on the GUI thread without reading the log.
    QList<QByteArray> speakers;
    SmallNumbers shown_speaker;
    ScannedBytes scanned;
    // Left by the scan, so that the view need not read the log again to learn them: the log's
    // size and time of change before it was read ((-1, 0) when unknown), and how many
    // translations stand under each shown line, by position; lines without any left out.
    std::pair<qint64, qint64> stamp{-1, 0};
    QList<std::pair<qint32, qint32>> translated;

    bool is_hit(qsizetype index) const noexcept { return hit_indices.contains(qint32(index)); }
    QUtf8StringView speaker_of_shown(qsizetype position) const noexcept
    {
        return QUtf8StringView(speakers[shown_speaker[position]]);
    }
};
using HitGroups = QList<HitGroup>;

// Fills in what a group keeps of its log besides the line numbers: the speakers of the shown
// lines (show_indices must be set) and the fingerprint of `bytes`, the bytes `parsed` came from.
void keep_log_facts(HitGroup& group, const ParsedLog& parsed, QByteArrayView bytes);

// The shown lines of a group's log as its scan read them, the first `count` of show_indices:
// line p of the result is shown line p. Lines the game appended since are left out. Absent
// when the log is gone or no longer begins with the bytes the scan read (it was cut or
// rewritten); its lines must then not be shown in place of the scanned ones.
std::optional<ParsedLog> read_shown_lines(const HitGroup& group, qsizetype count);

}  // namespace qm
