#include "archive/export.h"

#include "archive/filewrite.h"
#include "display/linehtml.h"
#include "logs/charclass.h"
#include "logs/chatline.h"
#include "logs/textview.h"

#include <QDir>
#include <QScopeGuard>
#include <QSet>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

constexpr char HTML_HEAD[] =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"UTF-8\"><style>"
    "body{background:#0b0e16;color:#e6e6e6;font-family:Georgia,serif;padding:2em;"
    "line-height:1.7;}.line{margin-bottom:.35em;}.time,.channel{color:#4b5563;"
    "margin-right:.5em;}.speaker{font-weight:bold;margin-right:.3em;}.system{color:#374151;"
    "font-style:italic;}</style></head><body>";

// How many failed logs the closing message lists by name; a long list would make the box
// taller than the screen.
constexpr qsizetype LISTED_FAILURES = 10;

}  // namespace

std::optional<EinschubMatch> match_einschub(QStringView stem)
{
    static constexpr QStringView logtypes[] = {u"(Chatlog)", u"(Combatlog)"};
    const qsizetype last_lf = stem.lastIndexOf(u'\n');
    const auto space_at = [&](qsizetype i) -> qsizetype {
        if (i >= stem.size())
            return 0;
        const CodePoint c = code_point_at(stem, i);
        return is_space(c.value) ? c.units : 0;
    };
    // `char` = [0, end): grows by one character at a time, so the first fit is the shortest.
    qsizetype end = 0;
    while (end < stem.size()) {
        const CodePoint c = code_point_at(stem, end);
        if (c.value == U'\n')
            return std::nullopt;
        end += c.units;
        const qsizetype sep = space_at(end);
        if (sep == 0)
            continue;
        const QStringView after = stem.sliced(end + sep);
        for (const QStringView type : logtypes) {
            if (!after.startsWith(type))
                continue;
            const qsizetype type_end = end + sep + type.size();
            const qsizetype sep2 = space_at(type_end);
            const qsizetype date_begin = type_end + sep2;
            // `date` is one or more characters other than a line feed, up to the end.
            if (sep2 != 0 && date_begin < stem.size() && date_begin > last_lf)
                return EinschubMatch{stem.first(end).toString(),
                                     type.sliced(1, type.size() - 2).toString(),
                                     stem.sliced(date_begin).toString()};
        }
    }
    return std::nullopt;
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
    QByteArray body;
    qsizetype exported = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (spam.contains(i)) {
            ++out.removed;
            continue;
        }
        const ParsedLine line = lines[i];
        if (exported++ > 0) {
            out.text += nl;
            body += nl;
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

        body += "<div class='line'><span class='time'>[";
        body += bytes_of(line.time);
        body += "]</span> <span class='speaker' style='color:";
        body += char_color_utf8(line.character);
        body += "'>";
        append_html_esc(body, bytes_of(line.character));
        body += "</span> <span class='channel'>[";
        append_html_esc(body, bytes_of(line.channel));
        body += "]</span> <span class='msg'>";
        append_html_esc(body, bytes_of(line.message_clean));
        body += "</span></div>";
    }
    out.html.reserve(qsizetype(sizeof HTML_HEAD) + body.size() + 160);
    out.html += HTML_HEAD;
    if (out.removed > 0) {
        // U+26A0 WARNING SIGN, then a space.
        out.html += "<div style=\"color:#ff6b6b;padding:4px 0 8px;font-size:.9em;\">\xE2\x9A\xA0 ";
        out.html += QByteArray::number(out.removed);
        out.html += " [Dialog]-Spam-Zeile(n) beim Export entfernt.</div>";
    }
    out.html += body;
    out.html += nl;
    out.html += "</body></html>";
    return out;
}

ExportResult export_logs(const HitGroups& hits, const QString& base_path, const QString& einschub,
                         bool filter_spam, const OsConventions& os, WorkProgress* progress)
{
    ExportResult result;
    const QString edited_root =
        join_io_path(QDir::fromNativeSeparators(base_path), EDITED_LOGS_FOLDER);
    if (progress)
        progress->total = hits.size();
    for (qsizetype i = 0; i < hits.size(); ++i) {
        if (progress && progress->stopped()) {
            result.cancelled = true;
            result.not_tried = hits.size() - i;
            break;
        }
        // Counted once the log is through, whatever became of it.
        const auto counted = qScopeGuard([progress] {
            if (progress)
                progress->step();
        });
        const LogEntry& entry = hits[i].entry;
        const auto fail = [&](const QString& reason) {
            result.failures.append({entry.path, reason});
        };
        // Without a log folder the copies would land relative to the working folder.
        if (base_path.isEmpty()) {
            fail(u"Kein Log-Ordner geladen."_s);
            continue;
        }
        const QString folder = entry.folder_name + EDITED_FOLDER_SUFFIX;
        const QString name = export_name(os.file_name(entry.path), einschub);
        const QString text_name = name + u".txt"_s;
        const QString html_name = name + u".html"_s;
        // The separator rule holds for the typed description only: a folder or log name that
        // already exists is used as it is, backslash and all, where the system allows it.
        QString problem = description_problem(trimmed_view(einschub), os);
        if (problem.isEmpty())
            problem = file_name_problem(folder, os);
        if (problem.isEmpty())
            problem = file_name_problem(text_name, os);
        if (problem.isEmpty())
            problem = file_name_problem(html_name, os);
        if (!problem.isEmpty()) {
            fail(problem);
            continue;
        }
        // Read anew: lines the game appended since the search are exported too. A log that
        // cannot be read whole now gives no copies, so good copies from before stay.
        QString read_error;
        const std::optional<ParsedLog> lines = read_whole_log(entry.path, &read_error);
        if (!lines) {
            fail(u"Das Log kann nicht gelesen werden: "_s + read_error);
            continue;
        }
        const QString dir = join_io_path(edited_root, folder);
        if (const auto why = make_folder(dir, os)) {
            fail(*why);
            continue;
        }
        const SpamSet spam = filter_spam ? detect_dialog_spam(*lines, entry.path) : SpamSet();
        const ExportCopies copies = render_export_copies(*lines, spam, os);
        // Both copies or neither: the second is written out before the first takes its name.
        if (const auto why = write_whole_files({{join_io_path(dir, text_name), copies.text},
                                                {join_io_path(dir, html_name), copies.html}},
                                               os)) {
            fail(*why);
            continue;
        }
        ++result.written;
    }
    return result;
}

ExportSelection export_selection(const HitGroups& current_hits, const QStringList& selected_paths)
{
    if (selected_paths.isEmpty())
        return {current_hits, u"alle %1 Datei(en)"_s.arg(current_hits.size())};
    const QSet<QString> wanted(selected_paths.begin(), selected_paths.end());
    ExportSelection out;
    for (const HitGroup& group : current_hits)
        if (wanted.contains(group.entry.path))
            out.groups.append(group);
    out.label = u"%1 ausgewählte Datei(en)"_s.arg(out.groups.size());
    return out;
}

QString export_prompt_text(const QString& label)
{
    return u"Beschreibung im Dateinamen für "_s + label + u" (leer = keine):"_s;
}

ExportWorker::ExportWorker(HitGroups hits, QString base_path, QString einschub, bool filter_spam,
                           const OsConventions& os, QObject* parent)
    : QThread(parent)
    , _hits(std::move(hits))
    , _base_path(std::move(base_path))
    , _einschub(std::move(einschub))
    , _filter_spam(filter_spam)
    , _os(os)
{}

void ExportWorker::run()
{
    Q_EMIT done(export_logs(_hits, _base_path, _einschub, _filter_spam, _os, &progress));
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
