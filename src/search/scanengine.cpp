#include "search/scanengine.h"

#include "logs/chatline.h"
#include "logs/textview.h"
#include "search/simd.h"
#include "search/textmatch.h"

#include <QMutex>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtConcurrent>

#include <algorithm>
#include <bit>
#include <optional>

namespace qm {

namespace {

// ---- Reusable read buffers --------------------------------------------------------------
// Fresh memory is expensive to touch, so file buffers are kept between files and scans.
// Very large ones are let go, so one huge log does not pin its size for the whole run.
constexpr qsizetype KEEP_BUFFER_LIMIT = 64 * 1024 * 1024;

class BufferPool {
public:
    QByteArray acquire()
    {
        QMutexLocker lock(&m_mutex);
        return m_free.isEmpty() ? QByteArray() : m_free.takeLast();
    }
    void release(QByteArray&& buffer)
    {
        if (buffer.capacity() > KEEP_BUFFER_LIMIT)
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

// Decodes one code point at p (lenient: invalid or truncated input gives nullopt).
std::optional<char32_t> decode_at(const unsigned char* p, const unsigned char* end) noexcept
{
    const unsigned char b = *p;
    if (b < 0x80)
        return b;
    int len;
    char32_t c, min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (end - p < len)
        return std::nullopt;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return c;
}

std::optional<char32_t> decode_before(const unsigned char* begin, const unsigned char* q) noexcept
{
    const unsigned char* p = q - 1;
    while (p > begin && q - p < 4 && (*p & 0xC0) == 0x80)
        --p;
    const auto c = decode_at(p, q);
    if (!c)
        return std::nullopt;
    const int len = *c < 0x80 ? 1 : *c < 0x800 ? 2 : *c < 0x10000 ? 3 : 4;
    return (q - p == len) ? c : std::nullopt;
}

bool is_line_end(unsigned char c) noexcept
{
    return c == '\n' || c == '\r';
}

// The end of a markup stretch starting at q ("<" followed by at least one character and the
// next ">" on the same line), or -1.
qsizetype tag_end(QByteArrayView raw, qsizetype q) noexcept
{
    for (qsizetype r = q + 1; r < raw.size(); ++r) {
        const unsigned char c = static_cast<unsigned char>(raw[r]);
        if (c == '>')
            return r > q + 1 ? r : -1;
        if (is_line_end(c))
            return -1;
    }
    return -1;
}

// Removing markup joins the character before a tag with the first character after the run of
// tags. A match that only exists in the cleaned message crosses such a join, so the pair must
// be two neighbouring characters of the pattern.
bool may_match_across_markup(QByteArrayView raw, const FoldedPattern& pattern) noexcept
{
    if (pattern.folded().size() < 2)
        return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = begin + raw.size();
    for (qsizetype q = raw.indexOf('<'); q >= 0; q = raw.indexOf('<', q + 1)) {
        if (q == 0 || is_line_end(begin[q - 1]))
            continue;
        qsizetype r = tag_end(raw, q);
        if (r < 0)
            continue;
        while (r + 1 < raw.size() && raw[r + 1] == '<') {
            const qsizetype next = tag_end(raw, r + 1);
            if (next < 0)
                break;
            r = next;
        }
        if (r + 1 >= raw.size() || is_line_end(begin[r + 1]))
            continue;
        const auto before = decode_before(begin, begin + q);
        const auto after = decode_at(begin + r + 1, end);
        if (!before || !after)
            return true;
        if (pattern.has_bigram(fold_case(*before), fold_case(*after)))
            return true;
    }
    return false;
}

// Whether the text holds a character outside ASCII that folds onto a letter of the anchor.
// One pass looks for the lead bytes of all such characters at once.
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
    __m128i leads[8];
    for (qsizetype k = 0; k < wanted.size(); ++k)
        leads[k] = _mm_set1_epi8(wanted[k][0]);
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + i));
        __m128i eq = _mm_setzero_si128();
        for (qsizetype k = 0; k < wanted.size(); ++k)
            eq = _mm_or_si128(eq, _mm_cmpeq_epi8(block, leads[k]));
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

bool may_match(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode)
{
    if (pattern.isEmpty() || pattern.ascii_anchor().isEmpty())
        return true;
    if (find_ascii_nocase(raw, pattern.ascii_anchor()) >= 0)
        return true;
    if (pattern.anchor_folds_from_outside_ascii() && contains_any_foreign_fold(raw, pattern))
        return true;
    return mode != SearchMode::Character && may_match_across_markup(raw, pattern);
}

// ---- One file ---------------------------------------------------------------------------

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

std::optional<HitGroup> scan_one(const LogEntry& entry, const FoldedPattern& pattern,
                                 SearchMode mode, QByteArray& buffer)
{
    if (!read_file_bytes(entry.path, buffer) || !may_match(buffer, pattern, mode))
        return std::nullopt;
    HitGroup group;
    group.parsed = parse_chat_log(buffer);
    const ParsedLog& parsed = group.parsed;
    if (pattern.ascii() && !pattern.isEmpty() &&
        !(pattern.anchor_folds_from_outside_ascii() &&
          contains_any_foreign_fold(buffer, pattern))) {
        // Every field of a line, its cleaned message included, lies in the line's part of the
        // log's text, so only lines whose part holds the pattern as ASCII text can match.
        const QByteArrayView text = parsed.text();
        for (qsizetype at = find_ascii_nocase(text, pattern.ascii_anchor()); at >= 0;) {
            const qsizetype i = parsed.line_at_offset(at);
            if (line_matches(parsed[i], pattern, mode))
                group.hit_indices.append(qint32(i));
            at = find_ascii_nocase(text, pattern.ascii_anchor(), parsed.line_offset(i + 1));
        }
    } else {
        for (qsizetype i = 0; i < parsed.size(); ++i)
            if (line_matches(parsed[i], pattern, mode))
                group.hit_indices.append(qint32(i));
    }
    if (group.hit_indices.isEmpty())
        return std::nullopt;
    group.entry = entry;
    group.show_indices = context_lines(speaker_runs(group.parsed), group.hit_indices);
    group.spam_indices = detect_dialog_spam(group.parsed, entry.path);
    return group;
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
                        const ScanControl* control)
{
    const FoldedPattern folded(pattern);
    const SearchMode search_mode = search_mode_from(mode);
    const qsizetype n = entries.size();
    std::vector<std::optional<HitGroup>> slots(static_cast<size_t>(n));
    parallel_for(n, control, [&](qsizetype i) {
        QByteArray buffer = buffer_pool().acquire();
        slots[size_t(i)] = scan_one(entries[i], folded, search_mode, buffer);
        buffer_pool().release(std::move(buffer));
    });

    ScanResult result;
    for (std::optional<HitGroup>& slot : slots) {
        if (!slot)
            continue;
        result.files_with_hits.append(slot->entry);
        result.hits.append(std::move(*slot));
    }

    if (control && control->cancelled.load())
        return result;

    // Chat logs of one day and folder share their combat logs: each set is read once.
    QList<TranslationSource> sources;
    QHash<QString, qsizetype> source_index;
    QList<qsizetype> source_of_group;
    for (const HitGroup& group : std::as_const(result.hits)) {
        const auto source = translation_source(group.entry.path);
        if (!source) {
            source_of_group.append(-1);
            continue;
        }
        const QString key = source->date + QChar(0) + source->folders.join(QChar(0));
        auto it = source_index.constFind(key);
        if (it == source_index.cend()) {
            it = source_index.insert(key, sources.size());
            sources.append(*source);
        }
        source_of_group.append(*it);
    }
    QList<TranslationMap> maps(sources.size());
    parallel_for(sources.size(), control,
                 [&](qsizetype k) { maps[k] = load_translations(sources[k]); });
    for (qsizetype g = 0; g < result.hits.size(); ++g)
        if (source_of_group[g] >= 0)
            result.hits[g].translations = maps[source_of_group[g]];
    return result;
}

}  // namespace qm
