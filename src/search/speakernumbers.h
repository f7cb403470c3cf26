#pragma once

// Speaker numbering: a result keeps each shown line's speaker as a small number into its list
// of names. Apart from the line table because both ways of scanning a log number speakers the
// same way, and the result model's keep_log_facts does too. The per-line comparison is inline
// here: it runs on every shown line.

#include "base/buffers.h"
#include "search/hitgroup.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QThreadStorage>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qm {

// Whether two short runs of bytes are equal, compared in place: speakers are compared on every
// line, and a call to memcmp costs more than these few loads.
Q_ALWAYS_INLINE bool same_bytes(QByteArrayView a, QByteArrayView b) noexcept
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    if (n < 8) {
        // Times ("12:34") and short names: two words of four that may overlap.
        if (n >= 4) {
            const auto word4 = [](const char* p) {
                quint32 w;
                std::memcpy(&w, p, 4);
                return w;
            };
            return ((word4(a.data()) ^ word4(b.data())) |
                    (word4(a.data() + n - 4) ^ word4(b.data() + n - 4))) == 0;
        }
        for (qsizetype i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    const auto word = [](const char* p) {
        quint64 w;
        std::memcpy(&w, p, 8);
        return w;
    };
    quint64 differ = word(a.data() + n - 8) ^ word(b.data() + n - 8);
    for (qsizetype i = 0; i + 8 < n; i += 8)
        differ |= word(a.data() + i) ^ word(b.data() + i);
    return differ == 0;
}
// The speaker of a chat line as the parser gives it.
QByteArray speaker_as_read(QByteArrayView speaker);

// Fills in the speakers of the shown lines. speaker_of(line index) gives a speaker's bytes as
// written, as_read(bytes) the name as read: equal bytes read the same, so a name is only made
// where the speaker changes. With `run_starts` (the first line of each speaker run, ascending),
// the lines of one run have one name, so the bytes are only looked at where a run begins.
template <typename SpeakerOf, typename AsRead>
void keep_speakers(HitGroup& group, SpeakerOf speaker_of, AsRead as_read,
                   const std::vector<qint32>* run_starts = nullptr)
{
    group.speakers.clear();
    // Exactly one number per shown line, gathered here and stored at once in the width the
    // largest needs. Kept per thread: a broad search numbers millions of lines.
    static QThreadStorage<std::vector<qint32>> numbers_of_threads;
    std::vector<qint32>& numbers = numbers_of_threads.localData();
    numbers.clear();
    numbers.reserve(size_t(group.show_indices.size()));
    QHash<QByteArray, qint32> known;
    // The spellings seen last and their numbers: speakers take turns, and a spelling found
    // here needs no name made and looked up.
    struct Spelling {
        QByteArrayView bytes;
        qint32 number;
    };
    constexpr qsizetype RECENT = 16;
    QVarLengthArray<Spelling, RECENT> recent;
    qsizetype next_replaced = 0;
    // Where a spelling stands in `recent`, guessed from its length and ends: mostly right at
    // the first try, and checked, since a guess may be stale.
    constexpr size_t GUESSES = 64;
    std::array<qint8, GUESSES> guesses{};
    QByteArrayView previous;
    qint32 previous_at = -1;
    size_t next_run = 0;
    for (const qint32 index : std::as_const(group.show_indices)) {
        if (run_starts) {
            bool new_run = false;
            while (next_run < run_starts->size() && (*run_starts)[next_run] <= index) {
                ++next_run;
                new_run = true;
            }
            if (!new_run && previous_at >= 0) {
                numbers.push_back(previous_at);
                continue;
            }
        }
        const QByteArrayView speaker = speaker_of(index);
        if (previous_at < 0 || !same_bytes(speaker, previous)) {
            const qsizetype n = speaker.size();
            qint8& guess =
                guesses[n == 0
                            ? 0
                            : size_t(n * 7 + qsizetype(static_cast<unsigned char>(speaker[0])) * 3 +
                                     qsizetype(static_cast<unsigned char>(speaker[n - 1]))) %
                                  GUESSES];
            const Spelling* seen = nullptr;
            if (guess < recent.size() && same_bytes(speaker, recent[guess].bytes)) {
                seen = &recent[guess];
            } else {
                for (qsizetype k = 0; k < recent.size(); ++k) {
                    if (same_bytes(speaker, recent[k].bytes)) {
                        seen = &recent[k];
                        guess = qint8(k);
                        break;
                    }
                }
            }
            if (seen) {
                previous_at = seen->number;
            } else {
                // One look-up: a log may hold a million speakers.
                QByteArray name = as_read(speaker);
                qint32& number = known[name];
                if (known.size() > group.speakers.size()) {
                    number = qint32(group.speakers.size());
                    group.speakers.append(std::move(name));
                }
                previous_at = number;
                if (recent.size() < RECENT) {
                    guess = qint8(recent.size());
                    recent.append({speaker, previous_at});
                } else {
                    guess = qint8(next_replaced);
                    recent[next_replaced] = {speaker, previous_at};
                    next_replaced = (next_replaced + 1) % RECENT;
                }
            }
            previous = speaker;
        }
        numbers.push_back(previous_at);
    }
    group.shown_speaker.assign(numbers.data(), qsizetype(numbers.size()));
    if (!worth_keeping(qsizetype(numbers.capacity() * sizeof(qint32))))
        numbers = std::vector<qint32>();
}

}  // namespace qm
