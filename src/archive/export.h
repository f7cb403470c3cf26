#pragma once

// Cleaned copies of the chat logs with hits: for each log a plain-text and an HTML copy in the
// edited-logs folder of the log folder,
//
//   {log folder}/_Bearbeitete_Logs/{folder_name} - bearbeitet/{name}.txt and {name}.html
//
// The archive and the combat-log translations find their way back through this layout.

#include "base/osconventions.h"
#include "base/work.h"
#include "logs/logfilename.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"
#include "search/hitgroup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qm {

// EINSCHUB_RE, matched by hand on code points with the white space of charclass.h:
//   ^(?P<char>.+?)\s\((?P<logtype>Chatlog|Combatlog)\)\s(?P<date>.+)$
// `character` is as short as possible, so the first log type in parentheses between two
// white-space characters splits the stem and `date` keeps any description already in it.
struct EinschubMatch {
    QString character;
    QString logtype;
    QString date;
};
std::optional<EinschubMatch> match_einschub(QStringView stem);

// A file name without its last extension; a name whose only dots lead it has none.
QStringView file_stem(QStringView file_name);

// {name} of the copies of the log file `file_name` (without folder) for the description
// `einschub`: the stem with the description joined on by single spaces, or the stem unchanged
// when the description is empty or the stem does not fit EINSCHUB_RE.
QString export_name(QStringView file_name, QStringView einschub);

// The bytes of the two copies of one log. Lines in `spam` are left out and counted in
// `removed`. A speaker colour is drawn (char_color) for every exported line in order.
struct ExportCopies {
    QByteArray text;
    QByteArray html;
    qsizetype removed = 0;
};
ExportCopies render_export_copies(const ParsedLog& lines, const SpamSet& spam,
                                  const OsConventions& os);

struct ExportFailure {
    QString log_path;  // the source log, as its LogEntry holds it
    QString reason;    // German, for the user

    friend bool operator==(const ExportFailure&, const ExportFailure&) = default;
};

struct ExportResult {
    int written = 0;  // logs whose two copies were both written
    QList<ExportFailure> failures;
    qsizetype not_tried = 0;  // logs left out because the export was cancelled
    bool cancelled = false;
};

// A log to export, and what its search read of it (`scanned`): a log that grew since is
// exported as it stands now, one that no longer begins with the bytes the search read fails
// and keeps its copies. A log no search read (nothing scanned) is exported as it stands.
struct ExportLog {
    LogEntry entry;
    ScannedBytes scanned;
};
using ExportLogs = QList<ExportLog>;
// The logs of a result's groups, in their order.
ExportLogs logs_to_export(const HitGroups& groups);

// Writes the copies of every log, read anew from disk, into the edited-logs folder of
// `base_path`. `einschub` is the description for the file
// names (trimmed here as well; empty for none); `filter_spam` leaves out Dialog spam, with the
// session whitelist applied to the entry's path. A log that cannot be written is reported in
// `failures` and the others are still written; each file is replaced whole or not at all, and
// no name ever leads out of its edited character folder. `progress`, when given, counts the
// logs tried out of all; once it is cancelled the export stops after the log being written,
// so every log counted is complete, and the rest are counted in `not_tried`.
ExportResult export_logs(const ExportLogs& logs, const QString& base_path, const QString& einschub,
                         bool filter_spam, const OsConventions& os,
                         WorkProgress* progress = nullptr);

// What the main window's export covers: the current groups whose paths are selected in the
// file list, in result order, or all of them without a selection; and the label for the
// prompt ("{n} ausgewählte Datei(en)" or "alle {n} Datei(en)").
struct ExportSelection {
    ExportLogs logs;
    QString label;
};
ExportSelection export_selection(const HitGroups& current_hits, const QStringList& selected_paths);

// "Beschreibung im Dateinamen für {label} (leer = keine):"
QString export_prompt_text(const QString& label);

// The text of the closing message box: "{n} Datei(en) exportiert.", after a cancel a line
// saying so with the number of logs left out, and then the logs that failed with their
// reasons (the first few, then how many more).
QString export_result_text(const ExportResult& result);

}  // namespace qm
