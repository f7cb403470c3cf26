#pragma once

// The times of a log's shown lines, kept by the scan only until the translations of the log
// are loaded: with them a group can tell how many translations stand under each shown line,
// so that the view need not read the log again to learn it.

#include "search/hitgroup.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace qm {

class ShownTimes {
public:
    // Shown line `position` and those after it, up to the next noted one, have the time
    // `time` (as written) and the speaker `speaker` (an index into the group's speakers).
    void note(qsizetype position, QByteArrayView time, qint32 speaker);
    bool isEmpty() const noexcept { return _starts.isEmpty(); }

    // Fills in group.translated from group.translations.
    void count_translations(HitGroup& group) const;

private:
    struct Key {
        qint32 start;  // the first shown position with this key
        qint32 speaker;
        qint32 time_end;  // where its time ends in _times
    };
    QList<Key> _starts;
    QByteArray _times;
};

// The size and the time of the last change of a log, or (-1, 0) when it is gone. A reader
// takes it before reading, or checks the size against the bytes it read, so that a write while
// it reads is seen the next time.
std::pair<qint64, qint64> log_stamp(const QString& path);

}  // namespace qm
