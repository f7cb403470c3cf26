#pragma once

#include "base/charclass.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace qm {

// The folder of a log folder that holds the edited copies, and the suffix of a character's
// folder in it.
inline constexpr QStringView EDITED_LOGS_FOLDER = u"_Bearbeitete_Logs";
inline constexpr QStringView EDITED_FOLDER_SUFFIX = u" - bearbeitet";

// Where "{owner}\s({Chatlog|Combatlog})\s" stands at the start of a name.
struct LogNameStart {
    qsizetype owner_end;  // the owner is name.first(owner_end)
    QStringView logtype;  // "Chatlog" or "Combatlog"
    qsizetype rest;       // where what follows the white space after the log type begins
};

enum class LogTypes { ChatAndCombat, ChatOnly };

// The one matcher of "^(?P<owner>.+?)\s\((?P<logtype>Chatlog|Combatlog)\)\s" and whatever a
// caller wants after it, matched by hand on code points with the white space of charclass.h:
// the owner is as short as possible (at least one character, no line feed), and at each length
// "Chatlog" is tried before "Combatlog"; the first start for which `rest_fits(start)` holds is
// the match. Every name pattern of the program ("owner (log type) date...") goes through here.
template <typename RestFits>
std::optional<LogNameStart> match_log_name_start(QStringView name, RestFits&& rest_fits,
                                                 LogTypes types = LogTypes::ChatAndCombat)
{
    static constexpr QStringView parenthesized[] = {u"(Chatlog)", u"(Combatlog)"};
    const qsizetype type_count = types == LogTypes::ChatOnly ? 1 : 2;
    const qsizetype n = name.size();
    if (n == 0 || name[0] == u'\n')
        return std::nullopt;
    for (qsizetype i = code_point_at(name, 0).units; i < n; i += code_point_at(name, i).units) {
        // White space is always a single UTF-16 unit (see charclass.cpp).
        if (is_space(name[i].unicode())) {
            for (qsizetype t = 0; t < type_count; ++t) {
                const QStringView type = parenthesized[t];
                if (!name.sliced(i + 1).startsWith(type))
                    continue;
                const qsizetype sep = i + 1 + type.size();
                if (sep >= n || !is_space(name[sep].unicode()))
                    continue;
                const LogNameStart start{i, type.sliced(1, type.size() - 2), sep + 1};
                if (rest_fits(start))
                    return start;
            }
        }
        if (name[i] == u'\n')
            break;
    }
    return std::nullopt;
}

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

// The calendar day a log name's `date` names, or an invalid date when it names none: a day that
// no calendar has ("2024-02-30", "2024-99-99", year 0) or digits other than 0 to 9, which the
// game never writes, though the name pattern accepts them.
QDate log_name_day(QStringView date) noexcept;

}  // namespace qm
