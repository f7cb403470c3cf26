#pragma once

// The archive: the text copies in the edited-logs folders of the known log folders, grouped by
// character, and the archive index that remembers them between runs.
//
// The index file is one JSON object, written in exactly one layout so that its bytes do not
// depend on the library that writes it:
//
//   {
//     "built": "2024-05-01 20:15",
//     "characters": {
//       "Alice": [
//         {
//           "label": "2024-05-01 Raid",
//           "path": "C:\\Logs\\_Bearbeitete_Logs\\Alice - bearbeitet\\Alice (Chatlog) ..."
//         }
//       ],
//       "Bob": []
//     }
//   }
//
// Characters outside ASCII stand as they are; lines are joined by the platform's line
// separator, and there is no line break after the last brace.

#include "base/osconventions.h"
#include "base/work.h"
#include "logs/dayspan.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qm {

inline constexpr QStringView ARCHIV_INDEX_FILE_NAME = u"archiv_index.json";

// The most an archive index may hold to be read. An index of 100,000 copies with Windows paths
// under a player's Documents folder and a description in every name takes 27 MB
// (bench_archiv_index); a player who exported every evening for ten years has a tenth of that.
// A larger file is not read at all.
inline constexpr qint64 ARCHIV_INDEX_MAX_BYTES = qint64(64) << 20;
// The most values an archive index may hold to be read. Each copy takes three (its object, its
// label and its path), so the index of 100,000 copies holds 300,000, and ARCHIV_INDEX_MAX_BYTES
// of copies with the shortest realistic names (about 130 bytes a copy) 1.5 million. Keeps a
// file of tiny values within the byte limit from costing a hundred bytes of memory per value:
// at this cap it costs what a real index at the byte limit does, about 250 MB.
inline constexpr qsizetype ARCHIV_INDEX_MAX_VALUES = 2000000;

// The info text of a dialog without archive data.
inline constexpr QStringView ARCHIV_INFO_EMPTY = u"Noch kein Archiv erstellt.";

struct ArchivEntry {
    QString label;  // the text shown in the tree
    QString path;   // the full path of one text copy

    friend bool operator==(const ArchivEntry&, const ArchivEntry&) = default;
};

struct ArchivCharacter {
    QString name;
    QList<ArchivEntry> entries;

    friend bool operator==(const ArchivCharacter&, const ArchivCharacter&) = default;
};

// A copy whose file name changed: every structure that holds `old_path` follows it.
struct RenamedCopy {
    QString old_path;
    QString new_path;
    QString label;  // the label of the new file name

    friend bool operator==(const RenamedCopy&, const RenamedCopy&) = default;
};

// Character name -> entries, both in insertion order; names are unique. The same type holds
// the whole archive and a search result.
struct ArchivData {
    QList<ArchivCharacter> characters;

    bool isEmpty() const noexcept { return characters.isEmpty(); }
    qsizetype entry_count() const noexcept;

    const ArchivCharacter* find(QStringView name) const noexcept;
    // The entries of `name`, adding the character with no entries when it is new.
    QList<ArchivEntry>& entries_of(const QString& name);

    // The characters in plain code-point order of their names, as the tree shows them.
    QList<const ArchivCharacter*> sorted_characters() const;

    // Gives every entry whose path was renamed the new path and label. Returns how many
    // entries changed.
    qsizetype apply_renames(const QList<RenamedCopy>& renamed);

    friend bool operator==(const ArchivData&, const ArchivData&) = default;
};

// A folder or file the archive could not read or write, with the system's description.
struct FileFailure {
    QString path;
    QString error;

    friend bool operator==(const FileFailure&, const FileFailure&) = default;
};

// The label rule: what follows the first " (Chatlog) " of the stem (any white space around the
// parentheses), or the whole stem when there is none.
QString archiv_label(QStringView stem);

// The copies of `data` whose file names hold a date that `span` covers, in their order, and only
// the characters left with copies; `data` itself for all days. The date is read from the name
// as the folder index reads a log's: a copy whose name holds none lies only in all days.
ArchivData narrowed(const ArchivData& data, const DaySpan& span, const OsConventions& os);

// "YYYY-MM-DD HH:MM" in local time.
QString archiv_time_text(const QDateTime& time = QDateTime::currentDateTime());

// "Archiv vom {built} – {characters} Charaktere, {logs} Logs".
QString archiv_info_text(QStringView built, const ArchivData& data);

// The known log folders for the archive, each text once, in this order: the standard folder,
// the folders of the log folder row in row order, then the remembered folders of the settings
// file (`remembered`, read anew by the caller). Only folders that exist are kept.
QStringList known_log_folders(const QString& default_log_path, const QStringList& row_paths,
                              const QStringList& remembered);

struct ArchivBuild {
    ArchivData data;
    QList<FileFailure> failures;  // folders that could not be listed; the rest is built
};

// Gathers the text copies of the edited character folders of every log folder, in the order of
// `log_folders`. A character folder without copies still gives a character. Reads no file
// content. Never throws; a folder that cannot be listed is reported and skipped. `progress`,
// when given, counts the edited character folders listed; cancelling it ends the walk early.
ArchivBuild build_archiv(const QStringList& log_folders, const OsConventions& os,
                         WorkProgress* progress = nullptr);

// The exact bytes of the index file.
QByteArray archiv_index_text(QStringView built, const ArchivData& data, const OsConventions& os);

struct ArchivIndex {
    QString built;  // "?" when the file has none
    ArchivData data;
};

// Reads index bytes strictly: a byte-order mark, invalid UTF-8, invalid JSON, more than
// ARCHIV_INDEX_MAX_VALUES values, a member of the wrong kind or an entry without "label" or
// "path" make the whole index unreadable. A missing "characters" reads as none. Entries are
// taken as stored, whether their files exist or not.
std::optional<ArchivIndex> parse_archiv_index(QByteArrayView bytes);

// The saved index with the entries whose files are gone left out, and characters left without
// entries dropped. Absent when the file is missing, unreadable or beyond ARCHIV_INDEX_MAX_BYTES
// (which costs no more than a look at its size), or when nothing remains.
std::optional<ArchivIndex> load_archiv_index(const QString& file);

// Writes the index whole or not at all, creating its folder when missing. Returns the failure,
// if any.
std::optional<FileFailure> save_archiv_index(const QString& file, QStringView built,
                                             const ArchivData& data, const OsConventions& os);

// Message texts for the failures above, one failure a line.
QString listing_failure_text(const QList<FileFailure>& failures);
QString index_failure_text(const FileFailure& failure);

}  // namespace qm
