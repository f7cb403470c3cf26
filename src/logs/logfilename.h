#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace qm {

// The fields of a recognised log file name, e.g. "Aldric Thorn (Chatlog) 2024-03-15.log".
struct LogFileName {
    QString owner;
    QString logtype;  // "Chatlog" or "Combatlog"
    QString date;     // the ten characters as written, not validated as a calendar date
};

// LOG_FILE_RE, matched by hand on code points:
//   ^(?P<owner>.+?)\s\((?P<logtype>Chatlog|Combatlog)\)\s(?P<date>\d{4}-\d{2}-\d{2})(?:\s.+)?\.(log|txt)$
std::optional<LogFileName> parse_log_filename(QStringView name);

// Matches "\d{4}-\d{2}-\d{2}" at code-unit offset i; returns the length in UTF-16 units, or 0.
qsizetype match_date_at(QStringView s, qsizetype i) noexcept;

}  // namespace qm
