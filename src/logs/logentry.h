#pragma once

#include <QList>
#include <QString>

namespace qm {

// One chat log. `path` is the file's identity everywhere: whitelist key, file-list data,
// export selection. The strings are implicitly shared, so copies of a record share its text.
struct LogEntry {
    QString path;
    QString folder_name;   // the character folder the walk started in
    QString date;          // the date field of the file name, as written
    QString log_folder{};  // the log folder indexed (native form): its copies go there
    // The file's size as the folder listing found it; -1 when unknown. It follows from the path
    // at the time of the listing, so it is no part of the record's identity.
    qint64 size = -1;

    friend bool operator==(const LogEntry& a, const LogEntry& b) noexcept
    {
        return a.path == b.path && a.folder_name == b.folder_name && a.date == b.date &&
               a.log_folder == b.log_folder;
    }
};

using LogEntries = QList<LogEntry>;

}  // namespace qm
