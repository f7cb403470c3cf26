/*
 * Gathers the edited logs of each character into an ArchivData and keeps it in a JSON index file.
 * build_archiv() walks the log folders; archiv_index_text() and parse_archiv_index() are the two
 * directions of the file format, which save_archiv_index() and load_archiv_index() wrap with the
 * disk access. Loading drops entries whose file is gone, so a loaded index may hold less than was
 * saved. Folders that cannot be read do not stop a build but are collected as failures, which
 * listing_failure_text() words for the user.
 */
#include "archive/archivdata.h"

#include "archive/export.h"
#include "base/charclass.h"
#include "base/folderlisting.h"
#include "base/json.h"
#include "base/wholefile.h"
#include "logs/logfilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// ---------------------------------------------------------------------------------------------
// Listing folders

// The names in a folder, in the file system's order. This listing reports why a folder cannot
// be read, where Qt's listing just comes back empty.
std::optional<QStringList> list_names(const QString& folder, QList<FileFailure>& failures)
{
    // An empty folder gives an empty list; nullopt is kept for a folder that could not be read,
    // which also adds one failure.
    const FolderListing listing = list_folder_names(folder);
    if (!listing.listed) {
        failures.append({folder, listing.error});
        return std::nullopt;
    }
    QStringList names;
    names.reserve(listing.entries.size());
    for (const ListedName& entry : listing.entries)
        names.append(entry.name);
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ArchivData

qsizetype ArchivData::entry_count() const noexcept
{
    qsizetype n = 0;
    for (const ArchivCharacter& c : characters)
        n += c.entries.size();
    return n;
}

// The pointer leads into `characters` and holds only until that list changes.
const ArchivCharacter* ArchivData::find(QStringView name) const noexcept
{
    for (const ArchivCharacter& c : characters)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Adds a character with no entries when the name is new, so asking alone can change the archive.
// The reference must not be kept across another addition, which may move the list's elements.
QList<ArchivEntry>& ArchivData::entries_of(const QString& name)
{
    for (ArchivCharacter& c : characters)
        if (c.name == name)
            return c.entries;
    characters.append({name, {}});
    return characters.back().entries;
}

// Sorts pointers and leaves the archive's own order alone; they are valid only while `characters`
// stays unchanged.
QList<const ArchivCharacter*> ArchivData::sorted_characters() const
{
    QList<const ArchivCharacter*> out;
    out.reserve(characters.size());
    for (const ArchivCharacter& c : characters)
        out.append(&c);
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
        return code_point_less(a->name, b->name);
    });
    return out;
}

qsizetype ArchivData::apply_renames(const QList<RenamedCopy>& renamed)
{
    if (renamed.isEmpty())
        return 0;
    QHash<QString, const RenamedCopy*> by_old;
    // Should an old path occur twice, the later record wins. The pointers lead into `renamed`,
    // which outlives this call.
    for (const RenamedCopy& r : renamed)
        by_old.insert(r.old_path, &r);
    qsizetype changed = 0;
    for (ArchivCharacter& c : characters) {
        for (ArchivEntry& e : c.entries) {
            // Each entry is looked up once, by the path it had before the call. With renames a to
            // b and b to c, an entry at a ends at b and one at b ends at c, whatever the order of
            // the list.
            const auto it = by_old.constFind(e.path);
            if (it == by_old.cend())
                continue;
            e.path = (*it)->new_path;
            e.label = (*it)->label;
            ++changed;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Names and texts

ArchivData narrowed(const ArchivData& data, const DaySpan& span, const OsConventions& os)
{
    if (span.all_days())
        return data;
    ArchivData out;
    for (const ArchivCharacter& character : data.characters) {
        QList<ArchivEntry> kept;
        for (const ArchivEntry& entry : character.entries) {
            // The day comes from the file name, not from the file's time stamp. A name that cannot
            // be parsed is dropped here, though it stays in when the span covers all days.
            const auto name = parse_log_filename(os.file_name(entry.path));
            if (name && span.covers(name->date))
                kept.append(entry);
        }
        if (!kept.isEmpty())
            out.characters.append({character.name, std::move(kept)});
    }
    return out;
}

QString archiv_label(QStringView stem)
{
    // What follows " (Chatlog) " must hold at least one character before a line break.
    const qsizetype n = stem.size();
    // A stem that ends right after the marker is refused here and becomes its own label in full,
    // so a label is never empty unless the stem is.
    const auto start = match_log_name_start(
        stem, [&](const LogNameStart& at) { return at.rest < n && stem[at.rest] != u'\n'; },
        LogTypes::ChatOnly);
    if (!start)
        return stem.toString();
    // The label runs to the first line break or the end: with the rest at 20 in a stem of 26
    // characters without a break, it is the last 6.
    qsizetype end = start->rest;
    while (end < n && stem[end] != u'\n')
        ++end;
    return stem.sliced(start->rest, end - start->rest).toString();
}

QString archiv_time_text(const QDateTime& time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm");
}

QString archiv_info_text(QStringView built, const ArchivData& data)
{
    return u"Archiv vom "_s + built + u" \u2013 "_s + QString::number(data.characters.size()) +
           u" Charaktere, "_s + QString::number(data.entry_count()) + u" Logs"_s;
}

QStringList known_log_folders(const QString& default_log_path, const QStringList& row_paths,
                              const QStringList& remembered)
{
    QStringList candidates{default_log_path};
    candidates += row_paths;
    candidates += remembered;
    QStringList out;
    QSet<QString> seen;
    for (const QString& path : std::as_const(candidates)) {
        if (path.isEmpty() || seen.contains(path))
            continue;
        // Marked before the check on disk, so a missing folder named by several sources is looked
        // up just once. Paths are compared as written, and the first mention sets the place in the
        // result.
        seen.insert(path);
        if (QFileInfo(path).isDir())
            out.append(path);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Build

ArchivBuild build_archiv(const QStringList& log_folders, const OsConventions& os,
                         WorkProgress* progress)
{
    // Expects the layout log folder, EDITED_LOGS_FOLDER, one folder per character ending in
    // EDITED_FOLDER_SUFFIX, then the .txt files. A character found under several log folders
    // becomes one record with the entries of all of them.
    ArchivBuild out;
    // The pairs each character already holds, so that a long archive is not searched per file.
    QHash<QString, QSet<std::pair<QString, QString>>> held;
    // Where each character stands, so that many character folders are not searched per folder.
    QHash<QString, qsizetype> place;
    for (const QString& log_folder : log_folders) {
        const QString edited = os.join(log_folder, EDITED_LOGS_FOLDER);
        const QFileInfo edited_info(edited);
        // A log folder without edited logs is normal and passed over silently. A broken link
        // counts as not existing but is still a link, so it goes on to the listing, where the
        // failure is recorded.
        if (!edited_info.exists() && !edited_info.isSymLink())
            continue;
        std::optional<QStringList> names = list_names(edited, out.failures);
        if (!names)
            continue;
        // The file system's order may differ between machines; sorting gives the archive a settled
        // order.
        os.sort_names(*names);
        for (const QString& name : std::as_const(*names)) {
            // A stopped build returns what it has so far, so the caller must ask `progress`
            // whether the result is complete. The check comes once per name in the edited folder,
            // not per file.
            if (progress && progress->stopped())
                return out;
            if (!name.endsWith(EDITED_FOLDER_SUFFIX))
                continue;
            const QString folder = os.join(edited, name);
            if (!QFileInfo(folder).isDir())
                continue;
            const QString character = name.chopped(EDITED_FOLDER_SUFFIX.size());
            auto at = place.constFind(character);
            if (at == place.cend()) {
                // The size before the append is the index the new character gets: with 3 already
                // there, it stands at 3. An index stays right when the list grows, where a pointer
                // might not.
                at = place.insert(character, out.data.characters.size());
                // Added before its files are listed, so a character whose folder is empty or
                // unreadable still appears, with no entries.
                out.data.characters.append({character, {}});
            }
            // Valid for this round only; the next new character may move the list.
            QList<ArchivEntry>& entries = out.data.characters[*at].entries;
            QSet<std::pair<QString, QString>>& pairs = held[character];
            std::optional<QStringList> files = list_names(folder, out.failures);
            // Counted before the failure check, so an unreadable folder advances the progress as
            // well.
            if (progress)
                progress->step();
            if (!files)
                continue;
            os.sort_names(*files);
            for (const QString& file : std::as_const(*files)) {
                if (!os.wildcard_match(file, u"*.txt"))
                    continue;
                QString path = os.join(folder, file);
                // Leaves out a folder whose name happens to end in .txt.
                if (!QFileInfo(path).isFile())
                    continue;
                QString label = archiv_label(file_stem(file));
                // Matters when the same log folder is passed twice: its files are then taken once.
                // Equal labels under different paths are both kept.
                if (pairs.contains({label, path}))
                    continue;
                // Has to precede the append, which moves both strings away.
                pairs.insert({label, path});
                entries.append({std::move(label), std::move(path)});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Index file

QByteArray archiv_index_text(QStringView built, const ArchivData& data, const OsConventions& os)
{
    // Writes an object with "built" and "characters", the latter mapping each name to an array of
    // objects with "label" and "path". parse_archiv_index() reads these same keys, so both must
    // change together.
    JsonWriter out(os.line_separator().toLatin1(), JsonNonAscii::Raw);
    out.begin_object();
    out.key(u"built");
    out.string(built);
    out.key(u"characters");
    out.begin_object();
    for (const ArchivCharacter& c : data.characters) {
        out.key(c.name);
        out.begin_array();
        for (const ArchivEntry& e : c.entries) {
            out.begin_object();
            out.key(u"label");
            out.string(e.label);
            out.key(u"path");
            out.string(e.path);
            out.end_object();
        }
        out.end_array();
    }
    out.end_object();
    out.end_object();
    return out.text();
}

std::optional<ArchivIndex> parse_archiv_index(QByteArrayView bytes)
{
    // One value of the wrong kind anywhere below rejects the whole file; no partly read index is
    // returned.
    const std::optional<JsonValue> doc = parse_json(bytes, ARCHIV_INDEX_MAX_VALUES);
    if (!doc || doc->kind != JsonValue::Object)
        return std::nullopt;
    ArchivIndex index;
    // Stands when "built" is missing, which is accepted; a "built" that is not a string is not.
    index.built = u"?"_s;
    if (const JsonValue* built = doc->member(u"built")) {
        if (built->kind != JsonValue::String)
            return std::nullopt;
        index.built = built->string;
    }
    const JsonValue* characters = doc->member(u"characters");
    // Accepted as an archive without characters; load_archiv_index() then treats it as no index.
    if (!characters)
        return index;
    if (characters->kind != JsonValue::Object)
        return std::nullopt;
    for (const auto& [name, entries] : characters->members) {
        if (entries.kind != JsonValue::Array)
            return std::nullopt;
        ArchivCharacter character{name, {}};
        for (const JsonValue& entry : entries.elements) {
            if (entry.kind != JsonValue::Object)
                return std::nullopt;
            const JsonValue* label = entry.member(u"label");
            const JsonValue* path = entry.member(u"path");
            if (!label || !path || label->kind != JsonValue::String ||
                path->kind != JsonValue::String)
                return std::nullopt;
            character.entries.append({label->string, path->string});
        }
        index.data.characters.append(std::move(character));
    }
    return index;
}

std::optional<ArchivIndex> load_archiv_index(const QString& file)
{
    // Only a regular file is read: a pipe at the index's name would block the dialog.
    QByteArray bytes;
    // Every reason for having no index, whether unreadable, malformed or without a remaining log,
    // comes back as the same nullopt.
    if (read_regular_file(file, bytes, nullptr, ARCHIV_INDEX_MAX_BYTES) != ReadOutcome::Whole)
        return std::nullopt;
    std::optional<ArchivIndex> index = parse_archiv_index(bytes);
    if (!index)
        return std::nullopt;
    ArchivData kept;
    for (ArchivCharacter& c : index->data.characters) {
        // Checks each log on disk, so the time this takes grows with the archive.
        c.entries.removeIf([](const ArchivEntry& e) { return !QFileInfo(e.path).isFile(); });
        if (!c.entries.isEmpty())
            kept.characters.append(std::move(c));
    }
    // An index whose logs are all gone counts as none, so the caller does not get an empty
    // archive.
    if (kept.isEmpty())
        return std::nullopt;
    index->data = std::move(kept);
    return index;
}

std::optional<FileFailure> save_archiv_index(const QString& file, QStringView built,
                                             const ArchivData& data, const OsConventions& os)
{
    const QString folder = QFileInfo(file).absolutePath();
    // mkpath() also succeeds when the folder is already there. A failure here names the folder,
    // one in the writing below names the file.
    if (!QDir().mkpath(folder))
        return FileFailure{folder, u"Der Ordner kann nicht angelegt werden."_s};
    if (const auto why = replace_whole_file(file, archiv_index_text(built, data, os)))
        return FileFailure{file, *why};
    return std::nullopt;
}

QString listing_failure_text(const QList<FileFailure>& failures)
{
    // The heading is written even for an empty list, so ask for this text only when there are
    // failures.
    QString text = u"Einige Ordner konnten nicht gelesen werden:"_s;
    for (const FileFailure& f : failures)
        text += u"\n"_s + f.path + u": "_s + f.error;
    return text;
}

QString index_failure_text(const FileFailure& failure)
{
    return u"Der Archiv-Index konnte nicht gespeichert werden:\n"_s + failure.path + u": "_s +
           failure.error;
}

}  // namespace qm
