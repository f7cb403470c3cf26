#pragma once

// The line table: what the scan of a log with hits keeps of each of its chat lines (where it
// stands, its speaker run, whether it is Dialog, whether it is a hit), filled by one walk over
// the bytes. Apart from the per-file scan because it is the one piece of state a scanning
// thread carries from log to log, with its pool; the walk calls add() through the sink, so
// moving it out of the engine's file costs no inlining.

#include "logs/chatline.h"
#include "search/bytescreen.h"
#include "search/hitgroup.h"
#include "search/textmatch.h"

#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QVarLengthArray>

#include <array>
#include <memory>
#include <vector>

namespace qm {

// What a scan needs of every chat line of a log with hits, without copying the lines: where
// each stands, its speaker run, which are in the Dialog channel and which are hits. Kept per thread
// and reused, since fresh memory is slow to touch.
class LineTable final : public ChatLineSink {
public:
    // A line's place and the two fields the result keeps of shown lines, so that these are not
    // matched again.
    struct Line {
        qsizetype offset;
        qint32 size;
        qint32 time_end;
        qint32 character_begin, character_end;
    };

    // The hits are the lines at `hit_starts`; or, with a `speaker_pattern`, every line whose
    // speaker matches it, which is decided once per run of a speaker.
    void fill(QByteArrayView raw, const std::vector<qsizetype>& hit_starts,
              const FoldedPattern* speaker_pattern);
    // The same with the hits told line by line by `hit_lines` as the walk reaches them.
    void fill(QByteArrayView raw, HitLines& hit_lines);

    bool add(const RawChatLine& raw) override;

    // Lets go of the memory of a huge log's table once its group is made.
    void release_if_huge()
    {
        if (m_release)
            *this = LineTable();
    }

    std::vector<Line> lines;
    std::vector<qint32> run_starts;  // the first line of each speaker run
    std::vector<qint32> dialog;
    LineRuns hits;  // taken by the group

private:
    // What is known of one speaker's bytes. A log has few speakers who take turns, so their
    // facts are kept instead of being found again at every change of speaker.
    struct Speaker {
        QByteArrayView bytes;
        bool valid;
        bool hit;
    };

    // The facts of `speaker`, from the speakers of this log seen last.
    const Speaker& known_speaker(QByteArrayView speaker, bool non_ascii);

    // Whether two speakers whose bytes differ read as the same name; asked only where one of
    // them holds ill-formed sequences, since only those can.
    static bool reads_the_same(const Speaker& a, const Speaker& b);

    static constexpr qsizetype KNOWN_SPEAKERS = 16;
    static constexpr size_t GUESSES = 64;

    void start(const std::vector<qsizetype>* hit_starts, HitLines* hit_lines,
               const FoldedPattern* speaker_pattern);
    void finish();

    const std::vector<qsizetype>* m_hit_starts = nullptr;
    HitLines* m_hit_lines = nullptr;
    const FoldedPattern* m_speaker_pattern = nullptr;
    bool m_run_is_hit = false;
    size_t m_next_hit = 0;
    qint32 m_run = -1;
    qint32 m_last_hit_run = -1;
    QByteArrayView m_previous_speaker;
    QVarLengthArray<Speaker, KNOWN_SPEAKERS> m_known;
    qsizetype m_next_replaced = 0;
    const Speaker* m_previous = nullptr;
    std::array<qint8, GUESSES> m_guesses{};
    bool m_release = false;
};

// The line tables of the scanning threads, kept from file to file while a scan runs and let go
// when it ends: a table holds tens of bytes per line of the largest log read, room that a
// result kept for long wants more. A scan touches its tables afresh.
class LineTablePool {
public:
    std::unique_ptr<LineTable> acquire()
    {
        QMutexLocker lock(&m_mutex);
        if (m_free.empty())
            return std::make_unique<LineTable>();
        std::unique_ptr<LineTable> table = std::move(m_free.back());
        m_free.pop_back();
        return table;
    }
    void release(std::unique_ptr<LineTable> table)
    {
        QMutexLocker lock(&m_mutex);
        m_free.push_back(std::move(table));
    }
    void clear()
    {
        std::vector<std::unique_ptr<LineTable>> gone;
        QMutexLocker lock(&m_mutex);
        gone.swap(m_free);
    }

private:
    QMutex m_mutex;
    std::vector<std::unique_ptr<LineTable>> m_free;
};

// The one pool of the scan.
LineTablePool& line_tables();

}  // namespace qm
