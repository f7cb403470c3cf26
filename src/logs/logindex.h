#pragma once

#include "app/osconventions.h"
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
};

// The character folders of a log folder, sorted by name, without names beginning with "_".
// `listed` tells whether the log folder could be listed at all.
QList<CharacterFolder> list_character_folders(const QString& base, const OsConventions& os,
                                              bool* listed = nullptr);

// Every entry below `folder` whose name ends in `extension` (".log" or ".txt"), in the order
// of the file system's listings: the folder's own entries first, then depth-first by a stack.
// Symbolic links are never descended into. `visit` receives each entry's path and name.
void walk_log_files(const QString& folder, QStringView extension, const OsConventions& os,
                    const std::function<void(const QString& path, const QString& name)>& visit);

// Character folders in order, and in each first the ".log" then the ".txt" chat logs.
LogIndex build_log_index(const QString& base, const OsConventions& os = OsConventions::host());

// The entries of the folders named in `selected`, in index order; all entries when none is.
LogEntries entries_of_folders(const LogEntries& all, const QStringList& selected);

}  // namespace qm
