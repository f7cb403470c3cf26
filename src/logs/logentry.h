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

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

using LogEntries = QList<LogEntry>;

}  // namespace qm
