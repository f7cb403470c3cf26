#include "archive/export.h"

#include "archive/filewrite.h"
#include "base/charclass.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/textview.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

constexpr char HTML_HEAD[] =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"UTF-8\"><style>"
    "body{background:#0b0e16;color:#e6e6e6;font-family:Georgia,serif;padding:2em;"
    "line-height:1.7;}.line{margin-bottom:.35em;}.time,.channel{color:#4b5563;"
    "margin-right:.5em;}.speaker{font-weight:bold;margin-right:.3em;}.system{color:#374151;"
    "font-style:italic;}</style></head><body>";

const QString CHANGED_SINCE_SEARCH =
    u"Das Log wurde seit der Suche verändert. Die vorhandenen Kopien bleiben; bitte neu suchen."_s;

// How many failed logs the closing message lists by name; a long list would make the box
// taller than the screen.
constexpr qsizetype LISTED_FAILURES = 10;

}  // namespace

std::optional<EinschubMatch> match_einschub(QStringView stem)
{
    // `date` is one or more characters other than a line feed, up to the end.
    const qsizetype last_lf = stem.lastIndexOf(u'\n');
    const auto start = match_log_name_start(
        stem, [&](const LogNameStart& at) { return at.rest < stem.size() && at.rest > last_lf; });
    if (!start)
        return std::nullopt;
    return EinschubMatch{stem.first(start->owner_end).toString(), start->logtype.toString(),
                         stem.sliced(start->rest).toString()};
}

QStringView file_stem(QStringView file_name)
{
    const qsizetype dot = file_name.lastIndexOf(u'.');
    for (qsizetype i = 0; i < dot; ++i)
        if (file_name[i] != u'.')
            return file_name.first(dot);
    return file_name;
}

QString export_name(QStringView file_name, QStringView einschub)
{
    const QStringView stem = file_stem(file_name);
    const QStringView description = trimmed_view(einschub);
    if (description.isEmpty())
        return stem.toString();
    const std::optional<EinschubMatch> m = match_einschub(stem);
    if (!m)
        return stem.toString();
    return m->character + u" ("_s + m->logtype + u") "_s + m->date + u' ' + description;
}

ExportCopies render_export_copies(const ParsedLog& lines, const SpamSet& spam,
                                  const OsConventions& os)
{
    const QByteArray nl = os.line_separator().toLatin1();
    ExportCopies out;
    // The number removed is known before the walk, so the notice can go ahead of the lines and
    // both copies are written straight into buffers of about their final size.
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.removed += spam.contains(i) ? 1 : 0;
    const qsizetype per_line_nl = nl.size() * lines.size();
    out.text.reserve(lines.text().size() + per_line_nl);
    out.html.reserve(qsizetype(sizeof HTML_HEAD) + 200 + lines.text().size() + per_line_nl +
                     140 * (lines.size() - out.removed));
    out.html += HTML_HEAD;
    if (out.removed > 0) {
        // U+26A0 WARNING SIGN, then a space.
        out.html += "<div style=\"color:#ff6b6b;padding:4px 0 8px;font-size:.9em;\">\xE2\x9A\xA0 ";
        out.html += QByteArray::number(out.removed);
        out.html += " [Dialog]-Spam-Zeile(n) beim Export entfernt.</div>";
    }
    // Lines of one speaker come in runs; the shared colour map is asked once per run.
    QByteArrayView last_speaker;
    QByteArrayView color;
    qsizetype exported = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (spam.contains(i))
            continue;
        const ParsedLine line = lines[i];
        if (exported++ > 0) {
            out.text += nl;
            out.html += nl;
        }
        // The game's own line form, so the chat-line reader takes a copy back.
        out.text += '[';
        out.text += bytes_of(line.time);
        out.text += "] [";
        out.text += bytes_of(line.account);
        out.text += "] ";
        out.text += bytes_of(line.character);
        out.text += ": [";
        out.text += bytes_of(line.channel);
        out.text += "] ";
        out.text += bytes_of(line.message_clean);

        const QByteArrayView speaker = bytes_of(line.character);
        if (exported == 1 || speaker != last_speaker) {
            color = char_color_utf8(line.character);
            last_speaker = speaker;
        }
        out.html += "<div class='line'><span class='time'>[";
        out.html += bytes_of(line.time);
        out.html += "]</span> <span class='speaker' style='color:";
        out.html += color;
        out.html += "'>";
        append_html_esc(out.html, speaker);
        out.html += "</span> <span class='channel'>[";
        append_html_esc(out.html, bytes_of(line.channel));
        out.html += "]</span> <span class='msg'>";
        append_html_esc(out.html, bytes_of(line.message_clean));
        out.html += "</span></div>";
    }
    out.html += nl;
    out.html += "</body></html>";
    return out;
}

namespace {

// How much one round of the export holds: its logs are read side by side, get their speaker
// colours in order, and are then rendered and written side by side.
constexpr qsizetype ROUND_LOGS = 16;
constexpr qint64 ROUND_BYTES = qint64(64) << 20;
// More threads than cores: a writing thread spends most of its time waiting for the disk to
// confirm a copy, and the waits of several threads overlap.
constexpr int EXPORT_THREADS = 6;

struct LogJob {
    QString dir;  // the edited character folder
    QString text_name;
    QString html_name;
    std::optional<QString> failure;  // why the log is not exported; none while it can be
    ParsedLog lines;
    SpamSet spam;
    bool tried = false;
    bool written = false;
};

// Draws the colours of the lines a job will export, in order, as rendering it would; the
// rendering on another thread then only looks them up.
void draw_export_colors(const LogJob& job)
{
    QByteArrayView last;
    bool first = true;
    for (qsizetype i = 0; i < job.lines.size(); ++i) {
        if (job.spam.contains(i))
            continue;
        const QUtf8StringView speaker = job.lines[i].character;
        if (!first && bytes_of(speaker) == last)
            continue;
        char_color_utf8(speaker);
        last = bytes_of(speaker);
        first = false;
    }
}

}  // namespace

ExportResult export_logs(const ExportLogs& logs, const QString& base_path, const QString& einschub,
                         bool filter_spam, const OsConventions& os, WorkProgress* progress)
{
    const QString edited_root =
        join_io_path(QDir::fromNativeSeparators(base_path), EDITED_LOGS_FOLDER);
    if (progress)
        progress->total = logs.size();
    const auto stopped = [progress] {
        return progress && progress->stopped();
    };

    QList<LogJob> jobs(logs.size());
    for (qsizetype i = 0; i < logs.size(); ++i) {
        const LogEntry& entry = logs[i].entry;
        LogJob& job = jobs[i];
        // Without a log folder the copies would land relative to the working folder.
        if (base_path.isEmpty()) {
            job.failure = u"Kein Log-Ordner geladen."_s;
            continue;
        }
        const QString folder = entry.folder_name + EDITED_FOLDER_SUFFIX;
        const QString name = export_name(os.file_name(entry.path), einschub);
        job.text_name = name + u".txt"_s;
        job.html_name = name + u".html"_s;
        // The separator rule holds for the typed description only: a folder or log name that
        // already exists is used as it is, backslash and all, where the system allows it.
        job.failure = description_problem(trimmed_view(einschub), os);
        if (!job.failure)
            job.failure = file_name_problem(folder, os);
        if (!job.failure)
            job.failure = file_name_problem(job.text_name, os);
        if (!job.failure)
            job.failure = file_name_problem(job.html_name, os);
        job.dir = join_io_path(edited_root, folder);
    }

    QThreadPool pool;
    pool.setMaxThreadCount(EXPORT_THREADS);
    for (qsizetype begin = 0; begin < jobs.size() && !stopped();) {
        // Logs with the same copies are written in turn, the later one replacing the earlier,
        // so a round never holds two of them.
        QSet<QString> targets;
        qint64 bytes = 0;
        qsizetype end = begin;
        while (end < jobs.size() && end - begin < ROUND_LOGS && bytes < ROUND_BYTES) {
            QString target = join_io_path(jobs[end].dir, jobs[end].text_name);
            if (os.windows)
                target = target.toCaseFolded();
            if (!jobs[end].failure && targets.contains(target))
                break;
            targets.insert(target);
            bytes += QFileInfo(logs[end].entry.path).size();
            ++end;
        }
        const auto round_begin = jobs.begin() + begin;
        const auto round_end = jobs.begin() + end;

        QtConcurrent::blockingMap(&pool, round_begin, round_end, [&](LogJob& job) {
            if (job.failure || stopped())
                return;
            const qsizetype i = &job - jobs.data();
            // Read anew: lines the game appended since the search are exported too. A log that
            // cannot be read whole now, or that no longer begins with what the search read
            // (emptied, cut or rewritten), gives no copies, so good copies from before stay.
            const ScannedBytes& scanned = logs[i].scanned;
            const auto unchanged = [&scanned](QByteArrayView bytes) -> std::optional<QString> {
                if (scanned.size == 0 || begins_with_scanned(bytes, scanned))
                    return std::nullopt;
                return CHANGED_SINCE_SEARCH;
            };
            QString read_error;
            std::optional<ParsedLog> lines =
                read_whole_log(logs[i].entry.path, &read_error, unchanged);
            if (!lines) {
                job.failure = read_error == CHANGED_SINCE_SEARCH
                                  ? read_error
                                  : u"Das Log kann nicht gelesen werden: "_s + read_error;
                return;
            }
            job.lines = std::move(*lines);
            if (const auto why = make_folder(job.dir, os)) {
                job.failure = *why;
                return;
            }
            job.spam = filter_spam ? detect_dialog_spam(job.lines, logs[i].entry.path) : SpamSet();
        });
        for (auto it = round_begin; it != round_end; ++it)
            if (!it->failure)
                draw_export_colors(*it);
        QtConcurrent::blockingMap(&pool, round_begin, round_end, [&](LogJob& job) {
            // A cancel lets the logs being written finish and begins no other.
            if (stopped())
                return;
            job.tried = true;
            const auto counted = qScopeGuard([&job, progress] {
                job.lines = {};
                job.spam = {};
                if (progress)
                    progress->step();
            });
            if (job.failure)
                return;
            const ExportCopies copies = render_export_copies(job.lines, job.spam, os);
            // Both copies or neither: the second is written out before the first takes its name.
            // The copies can be made again from the logs, so the export does not wait for the
            // disk file by file, which took most of its time.
            if (const auto why =
                    write_whole_files({{join_io_path(job.dir, job.text_name), copies.text},
                                       {join_io_path(job.dir, job.html_name), copies.html}},
                                      os, WaitForDisk::No)) {
                job.failure = *why;
                return;
            }
            job.written = true;
        });
        begin = end;
    }

    ExportResult result;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].tried)
            ++result.not_tried;
        else if (jobs[i].written)
            ++result.written;
        else
            result.failures.append({logs[i].entry.path, jobs[i].failure.value_or(QString())});
    }
    result.cancelled = result.not_tried > 0;
    return result;
}

ExportLogs logs_to_export(const HitGroups& groups)
{
    ExportLogs logs;
    logs.reserve(groups.size());
    for (const HitGroup& group : groups)
        logs.append({group.entry, group.scanned});
    return logs;
}

ExportSelection export_selection(const HitGroups& current_hits, const QStringList& selected_paths)
{
    if (selected_paths.isEmpty())
        return {logs_to_export(current_hits), u"alle %1 Datei(en)"_s.arg(current_hits.size())};
    const QSet<QString> wanted(selected_paths.begin(), selected_paths.end());
    ExportSelection out;
    for (const HitGroup& group : current_hits)
        if (wanted.contains(group.entry.path))
            out.logs.append({group.entry, group.scanned});
    out.label = u"%1 ausgewählte Datei(en)"_s.arg(out.logs.size());
    return out;
}

QString export_prompt_text(const QString& label)
{
    return u"Beschreibung im Dateinamen für "_s + label + u" (leer = keine):"_s;
}

QString export_result_text(const ExportResult& result)
{
    QString text = u"%1 Datei(en) exportiert."_s.arg(result.written);
    if (result.cancelled)
        text += u"\nExport abgebrochen: %1 Datei(en) nicht exportiert."_s.arg(result.not_tried);
    if (result.failures.isEmpty())
        return text;
    text += u"\n\nNicht exportiert (%1):"_s.arg(result.failures.size());
    for (qsizetype i = 0; i < result.failures.size() && i < LISTED_FAILURES; ++i)
        text += u"\n\n"_s + result.failures[i].log_path + u'\n' + result.failures[i].reason;
    if (result.failures.size() > LISTED_FAILURES)
        text += u"\n\n… und %1 weitere."_s.arg(result.failures.size() - LISTED_FAILURES);
    return text;
}

}  // namespace qm
