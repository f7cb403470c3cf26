#include "search/scanengine.h"

#include "base/buffers.h"
#include "base/simd.h"
#include "base/utf8.h"
#include "logs/chatline.h"
#include "logs/textview.h"
#include "search/textmatch.h"

#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QThreadPool>
#include <QThreadStorage>
#include <QVarLengthArray>
#include <QtConcurrent>

#include <algorithm>
#include <bit>
#include <optional>

namespace qm {

namespace {

// ---- Reusable read buffers --------------------------------------------------------------
// File buffers are kept between files and scans (base/buffers.h).

class BufferPool {
public:
    QByteArray acquire()
    {
        QMutexLocker lock(&m_mutex);
        return m_free.isEmpty() ? QByteArray() : m_free.takeLast();
    }
    void release(QByteArray&& buffer)
    {
        if (!worth_keeping(buffer.capacity()))
            return;
        QMutexLocker lock(&m_mutex);
        m_free.append(std::move(buffer));
    }

private:
    QMutex m_mutex;
    QList<QByteArray> m_free;
};

BufferPool& buffer_pool()
{
    static BufferPool pool;
    return pool;
}

QThreadPool& scan_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Runs body(i) for i in [0, n) on the calling thread and the pool's threads. Items are handed
// out one at a time, so a few large files do not leave a core idle.
template <typename Body>
void parallel_for(qsizetype n, const ScanControl* control, Body body)
{
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (;;) {
            if (control && control->cancelled.load(std::memory_order_relaxed))
                return;
            const qsizetype i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n)
                return;
            body(i);
        }
    };
    QList<QFuture<void>> helpers;
    const qsizetype helper_count = std::min<qsizetype>(scan_pool().maxThreadCount(), n - 1);
    for (qsizetype k = 0; k < helper_count; ++k)
        helpers.append(QtConcurrent::run(&scan_pool(), work));
    work();
    for (QFuture<void>& f : helpers)
        f.waitForFinished();
}

// ---- Raw-byte screening -----------------------------------------------------------------
// A file whose bytes cannot contain a match is skipped without being parsed. Every test
// here may say "maybe" too often, never "no" wrongly: the parsed lines decide.

// The character at p, or nullopt for an ill-formed or truncated sequence.
std::optional<char32_t> decode_at(const unsigned char* p, const unsigned char* end) noexcept
{
    const Utf8Decoded d =
        utf8_decode(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
    return d.ok ? std::optional<char32_t>(d.value) : std::nullopt;
}

// The character that ends right before q, or nullopt when no well-formed one does.
std::optional<char32_t> decode_before(const unsigned char* begin, const unsigned char* q) noexcept
{
    const unsigned char* p = q - 1;
    while (p > begin && q - p < 4 && (*p & 0xC0) == 0x80)
        --p;
    const Utf8Decoded d =
        utf8_decode(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
    return d.ok && d.length == q - p ? std::optional<char32_t>(d.value) : std::nullopt;
}

bool is_line_end(unsigned char c) noexcept
{
    return c == '\n' || c == '\r';
}

// The first "<" at or after `from` whose byte before may begin a pair of the pattern: every
// other "<" starts no join of interest. -1 when there is none.
qsizetype next_join_candidate(QByteArrayView raw, const FoldedPattern& pattern,
                              qsizetype from) noexcept
{
    const char* const s = raw.data();
    const qsizetype n = raw.size();
    qsizetype i = std::max<qsizetype>(from, 1);
    const QByteArrayView letters = pattern.pair_begin_letters();
    const QByteArrayView others = pattern.pair_begin_others();
#ifdef QM_HAVE_SSE2
    // Markup fills whole stretches of a log, so the bytes before all "<" of a block are
    // tested at once; or-ing 0x20 folds exactly the ASCII letters onto lower case.
    if (letters.size() + others.size() <= 12) {
        const __m128i open = _mm_set1_epi8('<');
        const __m128i to_lower = _mm_set1_epi8(0x20);
        for (; i + 16 <= n; i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i lts = _mm_cmpeq_epi8(here, open);
            if (!_mm_movemask_epi8(lts))
                continue;
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1));
            const __m128i lower = _mm_or_si128(before, to_lower);
            __m128i may = _mm_cmplt_epi8(before, _mm_setzero_si128());  // a byte above 0x7F
            for (const char c : letters)
                may = _mm_or_si128(may, _mm_cmpeq_epi8(lower, _mm_set1_epi8(c)));
            for (const char c : others)
                may = _mm_or_si128(may, _mm_cmpeq_epi8(before, _mm_set1_epi8(c)));
            if (const auto bits = unsigned(_mm_movemask_epi8(_mm_and_si128(lts, may))))
                return i + std::countr_zero(bits);
        }
    }
#endif
    for (qsizetype q = raw.indexOf('<', i); q >= 0; q = raw.indexOf('<', q + 1))
        if (pattern.may_begin_pair(static_cast<unsigned char>(s[q - 1])))
            return q;
    return -1;
}

// Removing markup joins the character before a tag with the first character after the run of
// tags. A match that only exists in the cleaned message crosses such a join, so the pair must
// be two neighbouring characters of the pattern.
//
// A markup stretch is a "<", at least one character and the next ">" on the same line. The next
// ">" and the next line end are each found once and reused until the scan passes them, and a
// "<" inside a run of tags already measured shares that run's end: so every byte is looked at a
// bounded number of times, however many "<" a line holds.
// The position of the first "<" at or after `from` that starts such a join, or -1.
qsizetype find_markup_join(QByteArrayView raw, const FoldedPattern& pattern,
                           qsizetype from = 0) noexcept
{
    if (pattern.folded().size() < 2)
        return -1;
    const auto* begin = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = begin + raw.size();
    const qsizetype n = raw.size();
    // Queries come with positions that never go back, so a cached answer at or after the new
    // position is still the first one.
    qsizetype gt_at = -1, eol_at = -1;
    const auto next_gt = [&](qsizetype from) {
        if (gt_at < from) {
            gt_at = raw.indexOf('>', from);
            if (gt_at < 0)
                gt_at = n;
        }
        return gt_at;
    };
    const auto next_eol = [&](qsizetype from) {
        if (eol_at < from) {
            eol_at = from;
            while (eol_at < n && !is_line_end(begin[eol_at]))
                ++eol_at;
        }
        return eol_at;
    };
    // The end of the stretch that starts with the "<" at q, or -1.
    const auto tag_end = [&](qsizetype q) -> qsizetype {
        const qsizetype gt = next_gt(q + 1);
        if (gt >= n || gt == q + 1 || next_eol(q + 1) < gt)
            return -1;
        return gt;
    };
    qsizetype run_end = -1;  // the last ">" of the run of tags measured last
    for (qsizetype q = next_join_candidate(raw, pattern, from); q >= 0;
         q = next_join_candidate(raw, pattern, q + 1)) {
        // Most tags stand after a space or another tag: such a byte begins no pair of the
        // pattern, whatever follows the tags.
        if (q == 0 || is_line_end(begin[q - 1]) || !pattern.may_begin_pair(begin[q - 1]))
            continue;
        qsizetype r;
        if (q < run_end) {
            r = run_end;  // from any "<" inside it, the run goes on to the same end
        } else {
            r = tag_end(q);
            if (r < 0)
                continue;
            while (r + 1 < n && begin[r + 1] == '<') {
                const qsizetype next = tag_end(r + 1);
                if (next < 0)
                    break;
                r = next;
            }
            run_end = r;
        }
        if (r + 1 >= n || is_line_end(begin[r + 1]) || !pattern.may_end_pair(begin[r + 1]))
            continue;
        const auto before = decode_before(begin, begin + q);
        const auto after = decode_at(begin + r + 1, end);
        if (!before || !after || pattern.has_bigram(fold_case(*before), fold_case(*after)))
            return q;
    }
    return -1;
}

// Whether the text holds a character outside ASCII that folds onto a letter of the anchor.
// One pass looks for the first two bytes of all such characters at once: their lead bytes
// alone also begin common letters of other scripts (C4 and C5 begin most Polish ones).
bool contains_any_foreign_fold(QByteArrayView raw, const FoldedPattern& pattern) noexcept
{
    QVarLengthArray<QByteArrayView, 8> wanted;
    for (const ForeignFold& ff : foreign_folds())
        if (pattern.ascii_anchor().contains(ff.folds_to))
            wanted.append(ff.utf8);
    if (wanted.isEmpty())
        return false;
    const auto hit_at = [&](qsizetype i) {
        for (const QByteArrayView w : wanted)
            if (raw.sliced(i).startsWith(w))
                return true;
        return false;
    };
    const qsizetype n = raw.size();
    qsizetype i = 0;
#ifdef QM_HAVE_SSE2
    __m128i firsts[8], seconds[8];
    for (qsizetype k = 0; k < wanted.size(); ++k) {
        // Every such character takes two bytes or more.
        firsts[k] = _mm_set1_epi8(wanted[k][0]);
        seconds[k] = _mm_set1_epi8(wanted[k][1]);
    }
    for (; i + 17 <= n; i += 16) {
        const auto* at = reinterpret_cast<const __m128i*>(raw.data() + i);
        const __m128i block = _mm_loadu_si128(at);
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + i + 1));
        __m128i eq = _mm_setzero_si128();
        for (qsizetype k = 0; k < wanted.size(); ++k)
            eq = _mm_or_si128(eq, _mm_and_si128(_mm_cmpeq_epi8(block, firsts[k]),
                                                _mm_cmpeq_epi8(next, seconds[k])));
        for (unsigned bits = unsigned(_mm_movemask_epi8(eq)); bits; bits &= bits - 1)
            if (hit_at(i + std::countr_zero(bits)))
                return true;
    }
#endif
    for (; i < n; ++i)
        if (static_cast<unsigned char>(raw[i]) >= 0xC0 && hit_at(i))
            return true;
    return false;
}

void let_go_if_huge_log(ParsedLog& log)
{
    if (!worth_keeping(log.memory_bytes()))
        log = ParsedLog();
}

bool line_matches(const ParsedLine& line, const FoldedPattern& pattern, SearchMode mode)
{
    switch (mode) {
    case SearchMode::Character:
        return pattern.matches(line.character);
    case SearchMode::Text:
        return pattern.matches(line.message_clean);
    case SearchMode::All:
        break;
    }
    return pattern.matches(line.character) || pattern.matches(line.message_clean);
}

// The text line that holds the byte at `at`, without its line end.
QByteArrayView line_around(QByteArrayView raw, qsizetype at) noexcept
{
    qsizetype b = at;
    while (b > 0 && !is_line_end(static_cast<unsigned char>(raw[b - 1])))
        --b;
    qsizetype e = at;
    while (e < raw.size() && !is_line_end(static_cast<unsigned char>(raw[e])))
        ++e;
    return raw.sliced(b, e - b);
}

// Whether one text line is a chat line that matches in the mode's field. The anchor is ASCII,
// and ASCII bytes survive decoding unchanged, so a field can only match where its raw bytes
// hold the anchor or, in the message, where removing markup joins two pattern neighbours;
// only such lines are parsed.
bool line_has_hit(QByteArrayView line, const FoldedPattern& pattern, SearchMode mode)
{
    // In a chat line the first "]" closes the time, the next one the account (which holds no
    // "]"), and the first ":" after that ends the character (which holds no ":"); the message
    // follows later. A line without them is no chat line.
    const qsizetype time_end = line.indexOf(']');
    const qsizetype account_end = time_end < 0 ? -1 : line.indexOf(']', time_end + 1);
    const qsizetype character_end = account_end < 0 ? -1 : line.indexOf(':', account_end + 1);
    if (character_end < 0)
        return false;
    const QByteArrayView anchor = pattern.ascii_anchor();
    bool maybe = false;
    if (mode != SearchMode::Text) {
        const QByteArrayView character =
            line.sliced(account_end + 1, character_end - account_end - 1);
        maybe = find_ascii_nocase(character, anchor) >= 0;
    }
    if (!maybe && mode != SearchMode::Character) {
        // The channel and its brackets come along; the parse below sorts them out.
        const QByteArrayView rest = line.sliced(character_end + 1);
        maybe = find_ascii_nocase(rest, anchor) >= 0 || find_markup_join(rest, pattern) >= 0;
    }
    if (!maybe)
        return false;
    // A term that many lines hold (a speaker's name) brings many lines here: the one-line log
    // is kept per thread, so that parsing a line allocates nothing.
    static QThreadStorage<ParsedLog> one_line_logs;
    ParsedLog& one = one_line_logs.localData();
    parse_chat_log_into(line, one);
    const bool hit = !one.isEmpty() && line_matches(one[0], pattern, mode);
    let_go_if_huge_log(one);
    return hit;
}

// Whether a file's hits can be found from its bytes: every match then shows in the raw bytes
// as the pattern's ASCII run, or as two pattern neighbours that removing markup joins. Not so
// for a pattern without ASCII, or a file holding a character outside ASCII that folds onto the
// run (the Kelvin sign for "k").
bool bytes_show_every_hit(QByteArrayView raw, const FoldedPattern& pattern) noexcept
{
    if (pattern.isEmpty() || pattern.ascii_anchor().isEmpty())
        return false;
    return !(pattern.anchor_folds_from_outside_ascii() && contains_any_foreign_fold(raw, pattern));
}

// The start of every line of `raw` that is a chat line matching in the mode's field, ascending.
// Only lines holding the ASCII run or a markup join are parsed, each on its own; so this is
// exact where bytes_show_every_hit holds.
void find_hit_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                    std::vector<qsizetype>& starts)
{
    starts.clear();
    const QByteArrayView anchor = pattern.ascii_anchor();
    const auto start_of = [&](QByteArrayView line) {
        return qsizetype(line.data() - raw.data());
    };
    for (qsizetype at = find_ascii_nocase(raw, anchor); at >= 0;) {
        const QByteArrayView line = line_around(raw, at);
        if (line_has_hit(line, pattern, mode))
            starts.push_back(start_of(line));
        const qsizetype after = start_of(line) + line.size();
        at = after < raw.size() ? find_ascii_nocase(raw, anchor, after) : -1;
    }
    if (mode == SearchMode::Character)
        return;
    const auto by_anchor = starts.size();
    for (qsizetype at = find_markup_join(raw, pattern); at >= 0;) {
        const QByteArrayView line = line_around(raw, at);
        const qsizetype begin = start_of(line);
        if (!std::binary_search(starts.begin(), starts.begin() + by_anchor, begin) &&
            line_has_hit(line, pattern, mode))
            starts.push_back(begin);
        const qsizetype after = begin + line.size();
        at = after < raw.size() ? find_markup_join(raw, pattern, after) : -1;
    }
    std::inplace_merge(starts.begin(), starts.begin() + by_anchor, starts.end());
}

// Whether two speakers as written are the same name once read: bytes that differ can still
// read the same where ill-formed sequences stand in them.
bool same_speaker(QByteArrayView a, QByteArrayView b, bool maybe_ill_formed)
{
    if (a == b)
        return true;
    if (!maybe_ill_formed || (utf8_is_valid(a) && utf8_is_valid(b)))
        return false;
    return sanitized_utf8(a) == sanitized_utf8(b);
}

// The speaker of a chat line as the parser gives it.
QByteArray speaker_as_read(QByteArrayView speaker)
{
    return utf8_is_valid(speaker) ? speaker.toByteArray() : sanitized_utf8(speaker);
}

// What a scan needs of every chat line of a log with hits, without copying the lines: where
// each stands, its speaker run, which are in the Dialog channel and which are hits. Kept per thread
// and reused, since fresh memory is slow to touch.
class LineTable final : public ChatLineSink {
public:
    struct Line {
        qsizetype offset;
        qint32 size;
        bool non_ascii;
    };

    void fill(QByteArrayView raw, const std::vector<qsizetype>& hit_starts)
    {
        m_hit_starts = &hit_starts;
        m_next_hit = 0;
        m_run = -1;
        lines.clear();
        runs.clear();
        dialog.clear();
        hits.clear();
        walk_chat_lines(raw, *this);
        m_hit_starts = nullptr;
        if (!worth_keeping(qsizetype(lines.capacity() * sizeof(Line)))) {
            // A huge log's table is not kept for the next one.
            m_release = true;
        }
    }

    bool add(const RawChatLine& raw) override
    {
        const ChatLineSpans& sp = raw.spans;
        const auto index = qint32(lines.size());
        const QByteArrayView speaker =
            raw.line.sliced(sp.character_begin, sp.character_end - sp.character_begin);
        if (index == 0 ||
            !same_speaker(speaker, m_previous_speaker, raw.non_ascii || m_previous_non_ascii))
            ++m_run;
        m_previous_speaker = speaker;
        m_previous_non_ascii = raw.non_ascii;
        runs.push_back(m_run);
        lines.push_back({raw.offset, qint32(raw.line.size()), raw.non_ascii});
        const QByteArrayView channel =
            raw.line.sliced(sp.channel_begin, sp.channel_end - sp.channel_begin);
        if (is_dialog_channel(QUtf8StringView(channel)))
            dialog.push_back(index);
        const std::vector<qsizetype>& starts = *m_hit_starts;
        if (m_next_hit < starts.size() && starts[m_next_hit] == raw.offset) {
            hits.append(index);
            ++m_next_hit;
        }
        return true;
    }

    // Lets go of the memory of a huge log's table once its group is made.
    void release_if_huge()
    {
        if (m_release)
            *this = LineTable();
    }

    std::vector<Line> lines;
    std::vector<qint32> runs;
    std::vector<qint32> dialog;
    QList<qint32> hits;

private:
    const std::vector<qsizetype>* m_hit_starts = nullptr;
    size_t m_next_hit = 0;
    qint32 m_run = -1;
    QByteArrayView m_previous_speaker;
    bool m_previous_non_ascii = false;
    bool m_release = false;
};

// What the scan of one log gives: its group, and the translation keys of its shown lines.
struct FileResult {
    HitGroup group;
    TranslationKeys keys;
};

// Fills in the speakers of the shown lines from speaker_of(line index), the bytes as read.
template <typename SpeakerOf>
void keep_speakers(HitGroup& group, SpeakerOf speaker_of)
{
    group.speakers.clear();
    group.shown_speaker.clear();
    group.shown_speaker.reserve(group.show_indices.size());
    QHash<QByteArray, qint32> known;
    QByteArray previous;
    qint32 previous_at = -1;
    for (const qint32 index : std::as_const(group.show_indices)) {
        QByteArray speaker = speaker_of(index);
        if (previous_at < 0 || speaker != previous) {
            auto it = known.constFind(speaker);
            if (it == known.cend()) {
                group.speakers.append(speaker);
                it = known.insert(speaker, qint32(group.speakers.size() - 1));
            }
            previous = std::move(speaker);
            previous_at = *it;
        }
        group.shown_speaker.append(previous_at);
    }
}

// The speakers of a group as the translations' keys hold them.
QStringList lower_case_speakers(const HitGroup& group)
{
    QStringList out;
    out.reserve(group.speakers.size());
    for (const QByteArray& speaker : group.speakers)
        out.append(decode_utf8(speaker).toLower());
    return out;
}

// ---- One file ---------------------------------------------------------------------------

// A log whose hits its bytes show: only the hit lines are parsed, the others walked.
std::optional<FileResult> scan_by_lines(const LogEntry& entry, const FoldedPattern& pattern,
                                        SearchMode mode, QByteArrayView raw)
{
    static QThreadStorage<std::vector<qsizetype>> hit_starts;
    std::vector<qsizetype>& starts = hit_starts.localData();
    find_hit_lines(raw, pattern, mode, starts);
    if (starts.empty())
        return std::nullopt;
    // Qt's per-thread storage rather than thread_local: under the mingw runtime a thread_local
    // with a destructor corrupts the heap when a worker thread ends.
    static QThreadStorage<LineTable> tables;
    LineTable& table = tables.localData();
    table.fill(raw, starts);
    const auto release = qScopeGuard([&table] { table.release_if_huge(); });
    if (table.hits.isEmpty())
        return std::nullopt;

    FileResult out;
    HitGroup& group = out.group;
    group.entry = entry;
    group.hit_indices = table.hits;
    group.show_indices = context_lines(table.runs, group.hit_indices);
    group.spam_indices = SpamSet(qsizetype(table.lines.size()));
    const QSet<qsizetype> released = SESSION_WHITELIST.lines_of(entry.path);
    for (const qint32 index : table.dialog)
        if (!released.contains(index))
            group.spam_indices.insert(index);
    group.scanned = fingerprint(raw);
    const auto spans_of = [&](qint32 index) {
        const LineTable::Line& l = table.lines[size_t(index)];
        const QByteArrayView line = raw.sliced(l.offset, l.size);
        return std::pair{line, *match_chat_line(line)};
    };
    keep_speakers(group, [&](qint32 index) {
        const auto [line, sp] = spans_of(index);
        return speaker_as_read(
            line.sliced(sp.character_begin, sp.character_end - sp.character_begin));
    });
    const QStringList speakers = lower_case_speakers(group);
    for (qsizetype p = 0; p < group.show_indices.size(); ++p) {
        const auto [line, sp] = spans_of(group.show_indices[p]);
        out.keys.insert(line.sliced(1, sp.time_end - 1), speakers[group.shown_speaker[p]]);
    }
    return out;
}

// Any other log is parsed whole, and every line of it tested.
std::optional<FileResult> scan_parsed(const LogEntry& entry, const FoldedPattern& pattern,
                                      SearchMode mode, QByteArrayView raw)
{
    // Nothing of the parsed log goes into the result, so its buffers stay with the thread.
    static QThreadStorage<ParsedLog> reused_logs;
    ParsedLog& reused = reused_logs.localData();
    parse_chat_log_into(raw, reused);
    const ParsedLog& parsed = reused;
    // A huge log's buffers are not kept.
    const auto let_huge_go = qScopeGuard([&reused] { let_go_if_huge_log(reused); });
    FileResult out;
    HitGroup& group = out.group;
    for (qsizetype i = 0; i < parsed.size(); ++i)
        if (line_matches(parsed[i], pattern, mode))
            group.hit_indices.append(qint32(i));
    if (group.hit_indices.isEmpty())
        return std::nullopt;
    group.entry = entry;
    group.show_indices = context_lines(speaker_runs(parsed), group.hit_indices);
    group.spam_indices = detect_dialog_spam(parsed, entry.path);
    keep_log_facts(group, parsed, raw);
    const QStringList speakers = lower_case_speakers(group);
    for (qsizetype p = 0; p < group.show_indices.size(); ++p)
        out.keys.insert(bytes_of(parsed[group.show_indices[p]].time),
                        speakers[group.shown_speaker[p]]);
    return out;
}

// The parser's offsets are 32 bits wide and its text may hold a line's cleaned message beside
// the line: up to this size the walk and the parser see the same lines.
constexpr qsizetype WALK_LIMIT = qsizetype(1) << 31;

std::optional<FileResult> scan_one(const LogEntry& entry, const FoldedPattern& pattern,
                                   SearchMode mode, QByteArray& buffer)
{
    if (!read_file_bytes(entry.path, buffer))
        return std::nullopt;
    if (bytes_show_every_hit(buffer, pattern) && buffer.size() < WALK_LIMIT)
        return scan_by_lines(entry, pattern, mode, buffer);
    return scan_parsed(entry, pattern, mode, buffer);
}

}  // namespace

SearchMode search_mode_from(QStringView mode) noexcept
{
    if (mode == u"Charakter")
        return SearchMode::Character;
    if (mode == u"Text")
        return SearchMode::Text;
    return SearchMode::All;
}

bool HitGroup::is_hit(qsizetype index) const noexcept
{
    return std::binary_search(hit_indices.begin(), hit_indices.end(), qint32(index));
}

ScannedBytes fingerprint(QByteArrayView bytes) noexcept
{
    // A fixed seed: the hash must come out the same on every reading within the run.
    constexpr size_t SEED = 0x51c7a3e5;
    return {bytes.size(), quint64(qHashBits(bytes.data(), size_t(bytes.size()), SEED))};
}

void keep_log_facts(HitGroup& group, const ParsedLog& parsed, QByteArrayView bytes)
{
    group.scanned = fingerprint(bytes);
    keep_speakers(group,
                  [&](qint32 index) { return bytes_of(parsed[index].character).toByteArray(); });
}

std::optional<ParsedLog> read_shown_lines(const HitGroup& group, qsizetype count)
{
    // One buffer per thread, kept between logs; a huge one is let go.
    static QThreadStorage<QByteArray> buffers;
    QByteArray& buffer = buffers.localData();
    std::optional<ParsedLog> lines;
    if (read_file_bytes(group.entry.path, buffer) && buffer.size() >= group.scanned.size) {
        const QByteArrayView scanned = QByteArrayView(buffer).first(qsizetype(group.scanned.size));
        if (fingerprint(scanned) == group.scanned) {
            lines = parse_chat_lines_at(scanned, group.show_indices.first(count));
            if (lines->size() != count)
                lines.reset();
        }
    }
    let_go_if_huge(buffer);
    return lines;
}

std::vector<qint32> speaker_runs(const ParsedLog& parsed)
{
    std::vector<qint32> runs(parsed.size());
    qint32 run = -1;
    QUtf8StringView previous;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const QUtf8StringView speaker = parsed[i].character;
        if (i == 0 || bytes_of(speaker) != bytes_of(previous))
            ++run;
        runs[i] = run;
        previous = speaker;
    }
    return runs;
}

QList<qint32> context_lines(const std::vector<qint32>& run_of_line, const QList<qint32>& hits)
{
    if (run_of_line.empty() || hits.isEmpty())
        return {};
    const qint32 run_count = run_of_line.back() + 1;
    // +1 at the first covered run, -1 after the last: a prefix sum marks the covered runs.
    std::vector<qint32> delta(size_t(run_count) + 1, 0);
    for (const qint32 h : hits) {
        const qint32 r = run_of_line[size_t(h)];
        delta[size_t(std::max(0, r - CONTEXT_EXCHANGES))] += 1;
        delta[size_t(std::min(run_count, r + CONTEXT_EXCHANGES + 1))] -= 1;
    }
    std::vector<bool> covered(static_cast<size_t>(run_count));
    qint32 depth = 0;
    for (qint32 r = 0; r < run_count; ++r) {
        depth += delta[size_t(r)];
        covered[size_t(r)] = depth > 0;
    }
    QList<qint32> shown;
    for (size_t i = 0; i < run_of_line.size(); ++i)
        if (covered[size_t(run_of_line[i])])
            shown.append(qint32(i));
    return shown;
}

ScanResult scan_entries(const LogEntries& entries, const QString& pattern, const QString& mode,
                        const OsConventions& os, const ScanControl* control)
{
    const FoldedPattern folded(pattern);
    const SearchMode search_mode = search_mode_from(mode);
    const qsizetype n = entries.size();
    std::vector<std::optional<FileResult>> slots(static_cast<size_t>(n));
    parallel_for(n, control, [&](qsizetype i) {
        QByteArray buffer = buffer_pool().acquire();
        slots[size_t(i)] = scan_one(entries[i], folded, search_mode, buffer);
        buffer_pool().release(std::move(buffer));
        if (control)
            control->files_done.fetch_add(1, std::memory_order_relaxed);
    });

    ScanResult result;
    std::vector<TranslationKeys> keys_of_group;
    for (std::optional<FileResult>& slot : slots) {
        if (!slot)
            continue;
        result.files_with_hits.append(slot->group.entry);
        result.hits.append(std::move(slot->group));
        keys_of_group.push_back(std::move(slot->keys));
    }
    slots.clear();

    if (control && control->cancelled.load())
        return result;

    // Chat logs of one day and folder share their combat logs: each set is read once, for the
    // keys of all their shown lines.
    QList<QStringList> sources;
    std::vector<TranslationKeys> wanted;
    QHash<QString, qsizetype> source_index;
    QList<qsizetype> source_of_group;
    CombatLogListing listing(os);
    for (qsizetype g = 0; g < result.hits.size(); ++g) {
        const auto source = translation_source(result.hits[g].entry.path, os);
        if (!source) {
            source_of_group.append(-1);
            continue;
        }
        const QString key = source->date + QChar(0) + source->folders.join(QChar(0));
        auto it = source_index.constFind(key);
        if (it == source_index.cend()) {
            it = source_index.insert(key, sources.size());
            sources.append(listing.files_of(*source));
            wanted.emplace_back();
        }
        wanted[size_t(*it)].unite(keys_of_group[size_t(g)]);
        source_of_group.append(*it);
    }
    QList<TranslationMap> maps(sources.size());
    parallel_for(sources.size(), control,
                 [&](qsizetype k) { maps[k] = load_translations(sources[k], &wanted[size_t(k)]); });
    for (qsizetype g = 0; g < result.hits.size(); ++g)
        if (source_of_group[g] >= 0)
            result.hits[g].translations = maps[source_of_group[g]];
    return result;
}

}  // namespace qm
