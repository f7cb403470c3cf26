#include "archive/archivsearch.h"

#include "archive/export.h"
#include "base/charclass.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/spam.h"
#include "logs/textview.h"
#include "search/textmatch.h"

#include <QByteArray>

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
        return to_qstring(text).toLower().contains(lower);
    }
};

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

}  // namespace

ParsedLog ContentCache::get(const QString& path)
{
    const auto it = m_logs.constFind(path);
    if (it != m_logs.cend())
        return *it;
    ParsedLog log = read_parsed_lines(path);
    m_logs.insert(path, log);
    return log;
}

void ContentCache::apply_renames(const QList<RenamedCopy>& renamed)
{
    // Taken out first, so that renames that swap or chain names cannot overwrite each other.
    QList<std::pair<QString, ParsedLog>> moved;
    for (const RenamedCopy& r : renamed) {
        if (r.old_path == r.new_path)
            continue;
        const auto it = m_logs.find(r.old_path);
        if (it == m_logs.end())
            continue;
        moved.append({r.new_path, *it});
        m_logs.erase(it);
    }
    for (auto& [path, log] : moved)
        m_logs.insert(path, std::move(log));
}

QString search_pattern(QStringView text)
{
    return trimmed_view(text).toString().toLower();
}

bool lowered_contains(QUtf8StringView text, QStringView pattern)
{
    return LoweredPattern(pattern).found_in(text);
}

FilterResult filter_archiv(const ArchivData& data, QStringView pattern, SearchMode mode,
                           ContentCache& cache, WorkProgress* progress)
{
    const LoweredPattern lowered(pattern);
    if (progress)
        progress->total = data.entry_count();
    FilterResult result;
    for (const ArchivCharacter& character : data.characters) {
        QList<ArchivEntry> matching;
        for (const ArchivEntry& entry : character.entries) {
            if (progress && progress->stopped())
                return result;
            if (copy_matches(cache.get(entry.path), lowered, mode))
                matching.append(entry);
            if (progress)
                progress->step();
        }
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
    return FilterRequest{false, std::move(pattern), mode, narrowed(archive, span, os), span};
}

std::optional<FilterRequest> ArchivSearch::refine_request(QStringView text, SearchMode mode) const
{
    QString pattern = search_pattern(text);
    if (pattern.isEmpty() || !m_pool)
        return std::nullopt;
    return FilterRequest{true, std::move(pattern), mode, *m_pool, m_history.back().span};
}

SearchOutcome ArchivSearch::take(const FilterRequest& request, FilterResult result)
{
    if (!request.refine)
        clear();
    if (result.count == 0)
        return SearchOutcome::NoHits;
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
