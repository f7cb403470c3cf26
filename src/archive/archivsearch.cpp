#include "archive/archivsearch.h"

#include "archive/export.h"
#include "base/buffers.h"
#include "base/charclass.h"
#include "base/utf8.h"
#include "base/work.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/spam.h"
#include "logs/textview.h"
#include "search/bytescreen.h"
#include "search/textmatch.h"

#include <QByteArray>
#include <QThreadStorage>

#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// A lower-cased pattern with what the ASCII shortcut needs: for a text of ASCII only, Unicode
// lower-casing is ASCII lower-casing, so an ASCII pattern is found by a byte search that
// ignores ASCII case, and any other pattern cannot occur.
struct LoweredPattern {
    QString lower;
    QByteArray ascii_upper;  // empty unless the pattern is ASCII
    bool ascii = true;

    explicit LoweredPattern(QStringView pattern)
        : lower(pattern.toString())
    {
        // The first non-ASCII character ends the constructor and leaves ascii_upper empty, so
        // found_in has to test ascii before it searches for ascii_upper.
        for (const QChar c : pattern) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                return;
            }
        }
        ascii_upper = lower.toLatin1().toUpper();
    }

    bool found_in(QUtf8StringView text) const
    {
        const QByteArrayView bytes = bytes_of(text);
        bool text_ascii = true;
        for (const char b : bytes) {
            if (static_cast<unsigned char>(b) >= 0x80) {
                text_ascii = false;
                break;
            }
        }
        if (text_ascii)
            return ascii && find_ascii_nocase(bytes, ascii_upper) >= 0;
        // Text with any byte of 0x80 or more needs the full Unicode path even for an ASCII
        // pattern: the Kelvin sign U+212A, for one, lower-cases to a plain k.
        return to_qstring(text).toLower().contains(lower);
    }
};

bool line_matches_lowered(const ParsedLine& line, const LoweredPattern& pattern, SearchMode mode)
{
    // Each side excludes only the opposite single mode, so with All both are tried; a hit in the
    // speaker skips the message.
    return (mode != SearchMode::Text && pattern.found_in(line.character)) ||
           (mode != SearchMode::Character && pattern.found_in(line.message_clean));
}

// Gives the same answer as testing line_matches_lowered on every line, but goes through all
// speakers before any message, so with All a speaker's hit decides the copy without a look at the
// messages.
bool copy_matches(const ParsedLog& log, const LoweredPattern& pattern, SearchMode mode)
{
    if (mode != SearchMode::Text) {
        for (qsizetype i = 0; i < log.size(); ++i)
            if (pattern.found_in(log.line(i).character))
                return true;
    }
    if (mode != SearchMode::Character) {
        for (qsizetype i = 0; i < log.size(); ++i)
            if (pattern.found_in(log.line(i).message_clean))
                return true;
    }
    return false;
}

// Whether a copy's bytes match. Lower-casing maps a character onto an ASCII letter only where
// the scan's case folding does too, so a line that matches here is one that the scan's byte
// screen finds for the same pattern: only those lines are parsed and lower-cased. A pattern
// without ASCII gives the screen nothing to look for, and such copies are parsed whole.
class CopyMatcher {
public:
    // Members are initialised in the order of their declaration, so m_folded has to stay declared
    // before m_screen, which is computed from it.
    CopyMatcher(QStringView pattern, SearchMode mode)
        : m_lowered(pattern)
        , m_folded(pattern)
        , m_mode(mode)
        , m_screen(bytes_show_every_hit(m_folded))
    {}

    // Several threads call this on one matcher at once: it changes no member, and its scratch list
    // is kept per thread.
    bool matches(QByteArrayView bytes) const
    {
        // The parser's offsets are 32 bits wide, as for the scan's walk.
        if (!m_screen || bytes.size() >= (qsizetype(1) << 31))
            return copy_matches(parse_chat_log(bytes), m_lowered, m_mode);
        // The list keeps its memory from copy to copy. It is not cleared here, so the answer below
        // depends on find_hit_lines leaving only this call's hits in it.
        static QThreadStorage<std::vector<qsizetype>> found;
        std::vector<qsizetype>& starts = found.localData();
        find_hit_lines(bytes, m_folded, m_mode, starts, 1, [this](const ParsedLine& line) {
            return line_matches_lowered(line, m_lowered, m_mode);
        });
        return !starts.empty();
    }

private:
    // Two forms of the same pattern: m_folded drives the byte screen and m_lowered decides. A line
    // that the screen offers still has to pass m_lowered, so a broader folding adds no hits.
    LoweredPattern m_lowered;
    FoldedPattern m_folded;
    SearchMode m_mode;
    bool m_screen;
};

}  // namespace

void ContentCache::insert(const QString& path, QByteArray bytes)
{
    if (m_copies.contains(path))
        return;
    // Reached only for a new path, so a copy offered twice counts once in the total. The size is
    // read before the move below takes the bytes away.
    m_bytes += bytes.size();
    m_copies.insert(path, std::move(bytes));
}

namespace {

// Large enough that a first search over 2 GB of copies allocates about a hundred blocks, small
// enough that an archive of a few copies reserves little it does not use (an untouched block
// costs no memory).
constexpr qsizetype PACK_BLOCK = qsizetype(16) << 20;

}  // namespace

QByteArray ContentCache::Packer::pack(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    // A copy that would fill much of a block keeps an allocation of its own.
    if (bytes.size() > PACK_BLOCK / 4)
        return bytes.toByteArray();
    char* at = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        if (m_blocks.isEmpty() || m_used + bytes.size() > m_blocks.back().size()) {
            m_blocks.append(QByteArray(PACK_BLOCK, Qt::Uninitialized));
            m_used = 0;
        }
        at = m_blocks.back().data() + m_used;
        m_used += bytes.size();
    }
    std::memcpy(at, bytes.data(), size_t(bytes.size()));
    return QByteArray::fromRawData(at, bytes.size());
}

void ContentCache::adopt(Packer& packer)
{
    const std::lock_guard lock(packer.m_mutex);
    m_blocks.append(std::move(packer.m_blocks));
    packer.m_blocks.clear();
    packer.m_used = 0;
}

void ContentCache::apply_renames(const QList<RenamedCopy>& renamed)
{
    // Taken out first, so that renames that swap or chain names cannot overwrite each other.
    QList<std::pair<QString, QByteArray>> moved;
    // For A to B and B to A, the list holds B with A's bytes and A with B's bytes before either
    // goes back into the hash.
    for (const RenamedCopy& r : renamed) {
        if (r.old_path == r.new_path)
            continue;
        const auto it = m_copies.find(r.old_path);
        // A copy that was never read has no entry to move; a later filter reads it under its new
        // path.
        if (it == m_copies.end())
            continue;
        // The bytes are implicitly shared, so this copies no content. It has to come before erase,
        // which invalidates the iterator.
        moved.append({r.new_path, *it});
        m_copies.erase(it);
    }
    for (auto& [path, bytes] : moved)
        m_copies.insert(path, std::move(bytes));
}

QString search_pattern(QStringView text)
{
    // Blank text gives an empty pattern, which search_request and refine_request both take as a
    // request to ignore.
    return trimmed_view(text).toString().toLower();
}

bool lowered_contains(QUtf8StringView text, QStringView pattern)
{
    return LoweredPattern(pattern).found_in(text);
}

FilterResult filter_archiv(const ArchivData& data, QStringView pattern, SearchMode mode,
                           ContentCache& cache, WorkProgress* progress)
{
    const CopyMatcher matcher(pattern, mode);
    QList<const ArchivEntry*> entries;
    entries.reserve(data.entry_count());
    for (const ArchivCharacter& character : data.characters)
        for (const ArchivEntry& entry : character.entries)
            entries.append(&entry);
    const qsizetype n = entries.size();
    if (progress)
        progress->total = n;
    enum : char { NotLooked, NoMatch, Match };
    std::vector<char> looked(size_t(n), NotLooked);
    // Copies not in the cache yet are read into a buffer of the thread's, reused from copy to
    // copy, and packed into their own slot; the cache is only read while the threads run and
    // takes them afterwards.
    std::vector<QByteArray> fresh(static_cast<size_t>(n));
    ContentCache::Packer packer;
    const ContentCache& known = cache;
    parallel_for(n, progress, [&](qsizetype i) {
        const QByteArray* bytes = known.find(entries[i]->path);
        if (!bytes) {
            static QThreadStorage<QByteArray> buffers;
            QByteArray& buffer = buffers.localData();
            if (holds_bytes(read_file_bytes(entries[i]->path, buffer)))
                fresh[size_t(i)] = packer.pack(buffer);
            let_go_if_huge(buffer);
            bytes = &fresh[size_t(i)];
        }
        looked[size_t(i)] = matcher.matches(*bytes) ? Match : NoMatch;
        if (progress)
            progress->step();
    });
    cache.adopt(packer);
    for (qsizetype i = 0; i < n; ++i)
        if (looked[size_t(i)] != NotLooked && !known.find(entries[i]->path))
            cache.insert(entries[i]->path, std::move(fresh[size_t(i)]));

    FilterResult result;
    qsizetype i = 0;
    for (const ArchivCharacter& character : data.characters) {
        QList<ArchivEntry> matching;
        for (const ArchivEntry& entry : character.entries)
            if (looked[size_t(i++)] == Match)
                matching.append(entry);
        if (matching.isEmpty())
            continue;
        result.count += matching.size();
        result.data.characters.append({character.name, std::move(matching)});
    }
    return result;
}

std::optional<FilterRequest> ArchivSearch::search_request(QStringView text, SearchMode mode,
                                                          const ArchivData& archive,
                                                          const DaySpan& span,
                                                          const OsConventions& os) const
{
    QString pattern = search_pattern(text);
    if (pattern.isEmpty() || archive.isEmpty())
        return std::nullopt;
    // A span that leaves no copy still makes a request, unlike an empty archive, so take() then
    // drops the old history and reports NoHits.
    return FilterRequest{false, std::move(pattern), mode, narrowed(archive, span, os), span};
}

std::optional<FilterRequest> ArchivSearch::refine_request(QStringView text, SearchMode mode) const
{
    QString pattern = search_pattern(text);
    if (pattern.isEmpty() || !m_pool)
        return std::nullopt;
    // A pool implies at least one step, which makes back() valid: take() sets both, clear()
    // empties both, and restore() keeps one step or more.
    return FilterRequest{true, std::move(pattern), mode, *m_pool, m_history.back().span};
}

SearchOutcome ArchivSearch::take(const FilterRequest& request, FilterResult result)
{
    if (!request.refine)
        clear();
    if (result.count == 0)
        return SearchOutcome::NoHits;
    // The pool gets its copy first, because the next statement moves the data into the history.
    m_pool = result.data;
    m_history.append(
        {request.pattern, std::move(result.data), result.count, request.mode, request.span});
    return SearchOutcome::Hits;
}

SearchOutcome ArchivSearch::search(QStringView text, SearchMode mode, const ArchivData& archive,
                                   ContentCache& cache, const DaySpan& span,
                                   const OsConventions& os)
{
    const std::optional<FilterRequest> request = search_request(text, mode, archive, span, os);
    if (!request)
        return SearchOutcome::Ignored;
    return take(*request, filter_archiv(request->data, request->pattern, request->mode, cache));
}

SearchOutcome ArchivSearch::refine(QStringView text, SearchMode mode, ContentCache& cache)
{
    const std::optional<FilterRequest> request = refine_request(text, mode);
    if (!request)
        return SearchOutcome::Ignored;
    return take(*request, filter_archiv(request->data, request->pattern, request->mode, cache));
}

const ArchivSearchStep* ArchivSearch::restore(qsizetype index)
{
    if (index < 0 || index >= m_history.size())
        return nullptr;
    // With three steps, index 1 leaves two, and the pool becomes the second step's data. The
    // returned pointer refers into the history, so it holds only until the history changes.
    m_history.resize(index + 1);
    m_pool = m_history.back().data;
    return &m_history.back();
}

void ArchivSearch::clear()
{
    m_history.clear();
    m_pool.reset();
}

QStringList ArchivSearch::history_texts() const
{
    QStringList out;
    for (const ArchivSearchStep& step : m_history)
        out.append(history_button_text(step));
    return out;
}

void ArchivSearch::apply_renames(const QList<RenamedCopy>& renamed)
{
    // The pool and each step hold their own ArchivData; a step left out would bring the old paths
    // back when it is restored.
    if (m_pool)
        m_pool->apply_renames(renamed);
    for (ArchivSearchStep& step : m_history)
        step.data.apply_renames(renamed);
}

QString history_button_text(const ArchivSearchStep& step)
{
    QString text = u"  "_s + step.pattern + u"  ("_s + QString::number(step.count) + u")"_s;
    if (!step.span.all_days())
        text += u" \u00b7 "_s + step.span.text();
    return text;
}

QString archiv_status_text(qsizetype count)
{
    if (count == 0)
        return ARCHIV_NO_HITS.toString();
    return QString::number(count) + u" Treffer"_s;
}

void follow_renames(const QList<RenamedCopy>& renamed, ArchivData& archive, ArchivSearch& search,
                    ContentCache& cache)
{
    archive.apply_renames(renamed);
    search.apply_renames(renamed);
    cache.apply_renames(renamed);
}

QString archiv_pane_html(QStringView stem, const ParsedLog& lines)
{
    QByteArray out;
    out.append("<div style=\"padding:8px;\"><div style=\"color:#c8a84b;border-bottom:1px solid "
               "#2d3748;padding-bottom:4px;margin-bottom:8px;\">");
    out.append(html_esc(stem).toUtf8());
    out.append("</div>");
    const SpamSet spam = detect_dialog_spam(lines, QString());
    for (qsizetype i = 0; i < lines.size();) {
        if (!spam.contains(i)) {
            const ParsedLine line = lines.line(i);
            append_plain_line(out, line, char_color_utf8(line.character), VIEW_TEXT_CHARS);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < lines.size() && spam.contains(end))
            ++end;
        append_collapsed_notice(out, end - i, NoticeColor::Results);
        i = end;
    }
    out.append("</div>");
    return QString::fromUtf8(out);
}

QString archiv_pane_html(const QString& path, const OsConventions& os)
{
    return archiv_pane_html(file_stem(os.file_name(path)), read_parsed_lines(path));
}

}  // namespace qm
