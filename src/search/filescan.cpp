#include "search/filescan.h"

#include "base/buffers.h"
#include "logs/chatline.h"
#include "logs/spam.h"
#include "logs/textview.h"
#include "search/bytescreen.h"
#include "search/linetable.h"
#include "search/speakernumbers.h"

#include <QScopeGuard>
#include <QThreadStorage>

namespace qm {

namespace {

// A log whose hits its bytes show: only the hit lines are parsed, the others walked.
std::optional<FileResult> scan_by_lines(const LogEntry& entry, const FoldedPattern& pattern,
                                        SearchMode mode, QByteArrayView raw,
                                        const CombatLogsOf& combat_logs_of)
{
    static QThreadStorage<std::vector<qsizetype>> hit_starts;
    std::vector<qsizetype>& starts = hit_starts.localData();
    // A speaker who talks much makes a candidate of each of their lines: once a log shows many
    // such hits, its walk decides them instead, once per run of a speaker.
    constexpr size_t DENSE = 64;
    const bool by_speaker = mode == SearchMode::Character;
    // In a message the first hit is enough to know the log has hits; the walk then finds the
    // others as it goes.
    find_hit_lines(raw, pattern, mode, starts, by_speaker ? DENSE : 1);
    if (starts.empty())
        return std::nullopt;
    const bool dense = by_speaker && starts.size() >= DENSE;
    std::unique_ptr<LineTable> held = line_tables().acquire();
    LineTable& table = *held;
    if (by_speaker) {
        table.fill(raw, starts, dense ? &pattern : nullptr);
    } else {
        HitLines hit_lines(raw, pattern, mode, starts.front());
        table.fill(raw, hit_lines);
    }
    const auto release = qScopeGuard([&held] {
        held->release_if_huge();
        line_tables().release(std::move(held));
    });
    if (table.hits.isEmpty())
        return std::nullopt;

    FileResult out;
    HitGroup& group = out.group;
    group.entry = entry;
    group.hit_indices = std::move(table.hits);
    group.hit_indices.squeeze();
    group.show_indices =
        context_lines(table.run_starts, qint32(table.lines.size()), group.hit_indices);
    group.spam_indices = SpamSet(qsizetype(table.lines.size()));
    const QSet<qsizetype> released = SESSION_WHITELIST.lines_of(entry.path);
    for (const qint32 index : table.dialog)
        if (!released.contains(index))
            group.spam_indices.insert(index);
    group.scanned = fingerprint(raw);
    const auto line_at = [&](qint32 index) -> const LineTable::Line& {
        return table.lines[size_t(index)];
    };
    keep_speakers(
        group,
        [&](qint32 index) {
            const LineTable::Line& l = line_at(index);
            return raw.sliced(l.offset + l.character_begin, l.character_end - l.character_begin);
        },
        speaker_as_read, &table.run_starts);
    // Without combat logs nothing is looked up: a log of a million speakers numbers none.
    out.combat_logs = combat_logs_of(entry);
    if (out.combat_logs.isEmpty())
        return out;
    out.times.reserve(group.show_indices.size());
    for (const qint32 index : group.show_indices) {
        const LineTable::Line& l = line_at(index);
        out.times.append(raw.sliced(l.offset + 1, l.time_end - 1));
    }
    return out;
}

// Any other log is parsed whole, and every line of it tested.
std::optional<FileResult> scan_parsed(const LogEntry& entry, const FoldedPattern& pattern,
                                      SearchMode mode, QByteArrayView raw,
                                      const CombatLogsOf& combat_logs_of)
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
    group.show_indices =
        context_lines(speaker_runs(parsed), qint32(parsed.size()), group.hit_indices);
    group.spam_indices = detect_dialog_spam(parsed, entry.path);
    keep_log_facts(group, parsed, raw);
    out.combat_logs = combat_logs_of(entry);
    if (out.combat_logs.isEmpty())
        return out;
    out.times.reserve(group.show_indices.size());
    for (const qint32 index : group.show_indices)
        out.times.append(bytes_of(parsed[index].time));
    return out;
}

// The parser's offsets are 32 bits wide and its text may hold a line's cleaned message beside
// the line: up to this size the walk and the parser see the same lines.
constexpr qsizetype WALK_LIMIT = qsizetype(1) << 31;

}  // namespace

std::optional<FileResult> scan_one(const LogEntry& entry, const FoldedPattern& pattern,
                                   SearchMode mode, QByteArray& buffer,
                                   const CombatLogsOf& combat_logs_of, bool& too_large)
{
    const ReadOutcome read = read_file_bytes(entry.path, buffer);
    too_large = read == ReadOutcome::TooLarge;
    if (!holds_bytes(read))
        return std::nullopt;
    std::optional<FileResult> out =
        bytes_show_every_hit(pattern) && buffer.size() < WALK_LIMIT
            ? scan_by_lines(entry, pattern, mode, buffer, combat_logs_of)
            : scan_parsed(entry, pattern, mode, buffer, combat_logs_of);
    // Only a log with hits is asked its stamp, after it was read: most logs have none, and a
    // stat each would cost an absent search a tenth of its time. A log written between the
    // read and the stat no longer has the size read; its stamp is left unknown, so the view
    // reads it again rather than trust what the scan saw.
    if (out) {
        const std::pair<qint64, qint64> stamp = log_stamp(entry.path);
        if (stamp.first == buffer.size())
            out->group.stamp = stamp;
    }
    return out;
}

void load_translations_of(FileResult& file, QByteArray& buffer, SharedStrings& strings)
{
    if (!file.combat_logs.isEmpty())
        file.times.keep_matching(
            file.group,
            load_translations_at(file.combat_logs, file.times.times(), &buffer, &strings));
    file.times = ShownTimes();
    file.combat_logs.clear();
}

std::vector<qint32> speaker_runs(const ParsedLog& parsed)
{
    std::vector<qint32> starts;
    QUtf8StringView previous;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const QUtf8StringView speaker = parsed[i].character;
        if (i == 0 || bytes_of(speaker) != bytes_of(previous))
            starts.push_back(qint32(i));
        previous = speaker;
    }
    return starts;
}

LineRuns context_lines(const std::vector<qint32>& run_starts, qint32 line_count,
                       const LineRuns& hits)
{
    if (run_starts.empty() || hits.isEmpty())
        return {};
    const auto run_count = qint32(run_starts.size());
    const auto start_of = [&](qint32 run) {
        return run < run_count ? run_starts[size_t(run)] : line_count;
    };
    // The hits ascend, so do the spans of runs they cover: each span is shown once it is
    // known to end, whole runs of lines at a time.
    LineRuns shown;
    qint32 run = 0;
    qint32 low = -1, high = -1;
    for (const qint32 h : hits) {
        while (run + 1 < run_count && run_starts[size_t(run + 1)] <= h)
            ++run;
        const qint32 from = std::max(0, run - CONTEXT_EXCHANGES);
        if (low < 0 || from > high + 1) {
            if (low >= 0)
                shown.append_range(start_of(low), start_of(high + 1) - start_of(low));
            low = from;
        }
        high = std::min(run_count - 1, run + CONTEXT_EXCHANGES);
    }
    shown.append_range(start_of(low), start_of(high + 1) - start_of(low));
    shown.squeeze();
    return shown;
}

}  // namespace qm
