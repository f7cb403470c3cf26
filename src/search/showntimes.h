#pragma once

// What the scan keeps of a log's shown lines until the log's translations are loaded, and the
// log's stamp.

#include "logs/translations.h"
#include "search/hitgroup.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace qm {

// The times of a log's shown lines, kept by the scan only until the translations of the log
// are loaded: with them and the speakers of the shown lines, a day's translations are matched
// to the lines they stand under. The group keeps those that stand under any, and how many stand
// under each shown line, so that the view need not read the log again to learn it.
class ShownTimes {
public:
    void reserve(qsizetype count) { _slots.reserve(size_t(count)); }
    // The time of the next shown line, as written. Inline: a broad result shows millions.
    void append(QByteArrayView time)
    {
        const int slot = TranslationTimes::slot_of(time);
        if (slot < 0)
            append_other(time);
        _slots.push_back(qint16(slot));
    }
    bool isEmpty() const noexcept { return _slots.empty(); }
    // The times of the shown lines: only translations at them need be read.
    TranslationTimes times() const;

    // Keeps in group.translations the translations of `day` (in file order) under the key of
    // a shown line, and fills in group.translated.
    void keep_matching(HitGroup& group, QList<KeptTranslations::Entry> day) const;

private:
    void append_other(QByteArrayView time);

    std::vector<qint16> _slots;                // each shown line's time slot, or -1
    QList<std::pair<qint32, QString>> _other;  // the position and decoded time of those -1
};

// The size and the time of the last change of a log, or (-1, 0) when it is gone. A reader
// takes it before reading, or checks the size against the bytes it read, so that a write while
// it reads is seen the next time.
std::pair<qint64, qint64> log_stamp(const QString& path);

}  // namespace qm
