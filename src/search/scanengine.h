#pragma once

#include "logs/logentry.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"
#include "logs/translations.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace qm {

// How many changes of speaker the context shows on each side of a hit.
inline constexpr int CONTEXT_EXCHANGES = 2;

enum class SearchMode { Character, Text, All };
// "Charakter" and "Text" select their field; any other value searches both.
SearchMode search_mode_from(QStringView mode) noexcept;

// What a scan read of a log: how many bytes, and a hash of them. The game only appends to a
// log, so a later reading whose first `size` bytes give the same hash sees the lines the scan
// saw, at the same indices.
struct ScannedBytes {
    qint64 size = 0;
    quint64 hash = 0;

    friend bool operator==(const ScannedBytes&, const ScannedBytes&) = default;
};
ScannedBytes fingerprint(QByteArrayView bytes) noexcept;

// The result for one chat log with at least one hit. Built once, never changed afterwards.
// It keeps line numbers, not lines: the text is read again from the log when it is shown
// (read_shown_lines), so a broad result costs little memory.
struct HitGroup {
    LogEntry entry;
    QList<qint32> hit_indices;   // ascending, never empty
    QList<qint32> show_indices;  // ascending; the hits and their context
    TranslationMap translations;
    SpamSet spam_indices;  // the Dialog spam among the lines up to the last shown one
    // The speaker of each shown line (an index into `speakers`, parallel to show_indices), so
    // that colours can be drawn on the GUI thread without reading the log.
    QList<QByteArray> speakers;
    QList<qint32> shown_speaker;
    ScannedBytes scanned;

    bool is_hit(qsizetype index) const noexcept;
    QUtf8StringView speaker_of_shown(qsizetype position) const noexcept
    {
        return QUtf8StringView(speakers[shown_speaker[position]]);
    }
};
using HitGroups = QList<HitGroup>;

struct ScanResult {
    HitGroups hits;
    LogEntries files_with_hits;  // the entry of each group, in the same order
};

// Lets the one who started a scan abandon it; a cancelled scan returns early with a partial
// result that nobody should show.
struct ScanControl {
    std::atomic_bool cancelled{false};
    // Files read so far, for a progress display that polls it.
    mutable std::atomic<qsizetype> files_done{0};
};

// Searches the chat logs for `pattern` as literal, case-insensitive text and returns every log
// with hits, in the order of `entries`. Blocks until done; never call it on the GUI thread.
ScanResult scan_entries(const LogEntries& entries, const QString& pattern, const QString& mode,
                        const OsConventions& os, const ScanControl* control = nullptr);

// Fills in what a group keeps of its log besides the line numbers: the speakers of the shown
// lines (show_indices must be set) and the fingerprint of `bytes`, the bytes `parsed` came from.
void keep_log_facts(HitGroup& group, const ParsedLog& parsed, QByteArrayView bytes);

// The shown lines of a group's log as its scan read them, the first `count` of show_indices:
// line p of the result is shown line p. Lines the game appended since are left out. Absent
// when the log is gone or no longer begins with the bytes the scan read (it was cut or
// rewritten); its lines must then not be shown in place of the scanned ones.
std::optional<ParsedLog> read_shown_lines(const HitGroup& group, qsizetype count);

// The speaker run of each line: a new run starts wherever `character` differs from the line
// before (exact comparison).
std::vector<qint32> speaker_runs(const ParsedLog& parsed);

// The lines shown for the given hits (ascending, distinct): a hit in run r shows runs r-2 to
// r+2, clipped at the file's ends. Linear in the number of lines.
QList<qint32> context_lines(const std::vector<qint32>& run_of_line, const QList<qint32>& hits);

}  // namespace qm
