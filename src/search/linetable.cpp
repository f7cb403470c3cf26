/*
 * Walks a log's bytes once and records for each chat line its offset, field bounds, speaker run,
 * Dialog membership and whether it is a hit. Both fills reset the state, let the walk call back
 * into add() line by line, then drop their pointers to the caller's hits. Hits come from one of
 * three sources: a speaker pattern, a list of offsets or a line matcher. Speaker facts are cached
 * as views into the log's bytes, so those must outlive the walk.
 */
#include "search/linetable.h"

#include "base/buffers.h"
#include "base/utf8.h"
#include "logs/spam.h"
#include "search/hitgroup.h"
#include "search/speakernumbers.h"

namespace qm {

void LineTable::fill(QByteArrayView raw, const std::vector<qsizetype>& hit_starts,
                     const FoldedPattern* speaker_pattern)
{
    start(&hit_starts, nullptr, speaker_pattern);
    walk_chat_lines(raw, *this);
    finish();
}

void LineTable::fill(QByteArrayView raw, HitLines& hit_lines)
{
    start(nullptr, &hit_lines, nullptr);
    walk_chat_lines(raw, *this);
    finish();
}

void LineTable::start(const std::vector<qsizetype>* hit_starts, HitLines* hit_lines,
                      const FoldedPattern* speaker_pattern)
{
    m_hit_starts = hit_starts;
    m_hit_lines = hit_lines;
    m_speaker_pattern = speaker_pattern;
    m_next_hit = 0;
    // Run numbers start at 0, since the first line always increments this.
    m_run = -1;
    m_last_hit_run = -1;
    m_known.clear();
    m_next_replaced = 0;
    // Zero names slot 0, which does not exist yet; known_speaker() checks each guess against the
    // size of m_known.
    m_guesses.fill(0);
    lines.clear();
    run_starts.clear();
    dialog.clear();
    hits = LineRuns();
}

void LineTable::finish()
{
    m_hit_starts = nullptr;
    m_hit_lines = nullptr;
    // Capacity is measured, not size, because clear() keeps the memory. Only a flag is set here,
    // as the caller has yet to read the lines.
    if (!worth_keeping(qsizetype(lines.capacity() * sizeof(Line)))) {
        // A huge log's table is not kept for the next one.
        m_release = true;
    }
}

bool LineTable::add(const RawChatLine& raw)
{
    const ChatLineSpans& sp = raw.spans;
    const auto index = qint32(lines.size());
    const QByteArrayView speaker =
        raw.line.sliced(sp.character_begin, sp.character_end - sp.character_begin);
    if (index == 0 || !same_bytes(speaker, m_previous_speaker)) {
        const Speaker& now = known_speaker(speaker, raw.non_ascii);
        // Two well-formed names with different bytes always start a new run. If either is
        // ill-formed, the sanitized texts decide, so two broken spellings that read alike stay in
        // one run.
        if (index == 0 || (now.valid && m_previous->valid) || !reads_the_same(now, *m_previous)) {
            ++m_run;
            m_run_is_hit = m_speaker_pattern && now.hit;
        }
        m_previous = &now;
    }
    bool hit;
    if (m_speaker_pattern) {
        hit = m_run_is_hit;
    } else if (m_hit_lines) {
        // As below: past the context of the last hit the walk ends.
        if (m_hit_lines->done() && index > 0 && m_run > m_last_hit_run + CONTEXT_EXCHANGES)
            return false;
        hit = m_hit_lines->hits(raw);
    } else {
        const std::vector<qsizetype>& starts = *m_hit_starts;
        // Past the context of the last hit nothing more is shown: the rest of the log is
        // not walked.
        if (m_next_hit == starts.size() && index > 0 && m_run > m_last_hit_run + CONTEXT_EXCHANGES)
            return false;
        // Offsets are consumed in order, so they must ascend and each must be the start of a line;
        // one that matches no line would block all after it.
        hit = m_next_hit < starts.size() && starts[m_next_hit] == raw.offset;
        m_next_hit += hit ? 1 : 0;
    }
    m_previous_speaker = speaker;
    if (qint32(run_starts.size()) == m_run)
        run_starts.push_back(index);
    lines.push_back({raw.offset, qint32(raw.line.size()), qint32(sp.time_end),
                     qint32(sp.character_begin), qint32(sp.character_end)});
    const QByteArrayView channel =
        raw.line.sliced(sp.channel_begin, sp.channel_end - sp.channel_begin);
    // Only six bytes can spell Dialog: most lines need not ask.
    if (channel.size() == 6 && is_dialog_channel(QUtf8StringView(channel)))
        dialog.push_back(index);
    if (hit) {
        hits.append(index);
        m_last_hit_run = m_run;
    }
    return true;
}

const LineTable::Speaker& LineTable::known_speaker(QByteArrayView speaker, bool non_ascii)
{
    // Mostly found at the first try, by a guess from the speaker's length and ends; the
    // guess may be stale and is checked.
    const qsizetype n = speaker.size();
    const auto end_byte = [&](qsizetype at) {
        return qsizetype(static_cast<unsigned char>(speaker[at]));
    };
    // For "Bo" this is (2 * 7 + 66 * 3 + 111) % 64 = 3. Names that collide merely fall through to
    // the linear search, which corrects the guess.
    qint8& guess = m_guesses[size_t(n * 7 + end_byte(0) * 3 + end_byte(n - 1)) % GUESSES];
    if (guess < m_known.size() && same_bytes(speaker, m_known[guess].bytes))
        return m_known[guess];
    for (qsizetype k = 0; k < m_known.size(); ++k) {
        if (same_bytes(speaker, m_known[k].bytes)) {
            guess = qint8(k);
            return m_known[k];
        }
    }
    Speaker now{speaker, !non_ascii || utf8_is_valid(speaker), false};
    if (m_speaker_pattern)
        now.hit = m_speaker_pattern->matches(now.valid ? QUtf8StringView(speaker)
                                                       : QUtf8StringView(sanitized_utf8(speaker)));
    if (m_known.size() < KNOWN_SPEAKERS) {
        guess = qint8(m_known.size());
        m_known.push_back(now);
        return m_known.back();
    }
    // The previous speaker stays: the caller still compares with it.
    if (&m_known[m_next_replaced] == m_previous)
        m_next_replaced = (m_next_replaced + 1) % KNOWN_SPEAKERS;
    guess = qint8(m_next_replaced);
    Speaker& replaced = m_known[m_next_replaced];
    m_next_replaced = (m_next_replaced + 1) % KNOWN_SPEAKERS;
    replaced = now;
    return replaced;
}

bool LineTable::reads_the_same(const Speaker& a, const Speaker& b)
{
    return sanitized_utf8(a.bytes) == sanitized_utf8(b.bytes);
}

LineTablePool& line_tables()
{
    static LineTablePool pool;
    return pool;
}

}  // namespace qm
