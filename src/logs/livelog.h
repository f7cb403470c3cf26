#pragma once

#include "logs/logfollower.h"
#include "logs/parsedlog.h"
#include "logs/translations.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace qm {

// The followed log as a reader of its file sees it now: the chat lines up to its last whole
// line, and the translations of the combat logs of its day, kept up to date from a follower's
// steps without reading anything again.
class LiveLog {
public:
    struct Change {
        bool reset = false;         // all lines are new: another file, or the file read anew
        qsizetype first_new = 0;    // the lines from this index on are new
        bool translations = false;  // the translations changed
        bool gone = false;          // the chat log is gone; its lines stay until it is back
    };
    Change take(const FollowStep& step);

    const QString& path() const noexcept { return _path; }
    const ParsedLog& lines() const noexcept { return _lines; }
    // As load_translations gives them for the day's combat logs: files in reading order, lines
    // in file order.
    TranslationMap translations() const;

private:
    QString _path;
    ParsedLog _lines;
    QStringList _combat_files;
    QHash<QString, TranslationMap> _combat;
};

}  // namespace qm
