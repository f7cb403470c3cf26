#pragma once

#include "base/osconventions.h"
#include "logs/logentry.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

struct CharacterFolder {
    QString name;
    QString path;
};

// The index of one log folder: its character folders and every chat log in them.
struct LogIndex {
    bool listed = false;  // false when the log folder itself could not be listed
    QList<CharacterFolder> folders;
    LogEntries entries;
    // Character folders, sub-folders and logs whose names are not valid in the file system's
    // encoding (on Linux: not UTF-8). No path leads back to them, so they are left out; these
    // are their paths as shown, with U+FFFD in place of the bad bytes.
    QStringList skipped;
};

// The character folders of a log folder, sorted by name, without names beginning with "_".
// `listed` tells whether the log folder could be listed at all; `skipped` receives folders
// left out for names that cannot be decoded.
QList<CharacterFolder> list_character_folders(const QString& base, const OsConventions& os,
                                              bool* listed = nullptr,
                                              QStringList* skipped = nullptr);

// Every entry below `folder` whose name ends in `extension` (".log" or ".txt"), in the order
// of the file system's listings: the folder's own entries first, then depth-first by a stack.
// Symbolic links are never descended into. `visit` receives each entry's path and name;
// `skipped` the paths of folders and matching entries whose names cannot be decoded.
void walk_log_files(const QString& folder, QStringView extension, const OsConventions& os,
                    const std::function<void(const QString& path, const QString& name)>& visit,
                    QStringList* skipped = nullptr);
// The same walk, handing each entry's size as the listing found it (-1 when unknown).
void walk_log_files_with_sizes(
    const QString& folder, QStringView extension, const OsConventions& os,
    const std::function<void(const QString& path, const QString& name, qint64 size)>& visit,
    QStringList* skipped = nullptr);

// Character folders in order, and in each first the ".log" then the ".txt" chat logs, each
// with its size from the listing.
LogIndex build_log_index(const QString& base, const OsConventions& os);

// The status line's note on LogIndex::skipped: how many, and the first few paths; empty when
// nothing was skipped.
QString skipped_names_text(const QStringList& skipped);

// The entries of the folders named in `selected`, in index order; all entries when none is.
LogEntries entries_of_folders(const LogEntries& all, const QStringList& selected);

}  // namespace qm
