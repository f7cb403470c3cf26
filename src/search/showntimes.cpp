#include "search/showntimes.h"

#include "base/utf8.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// The slot of a time as a translation's key holds it (decoded).
int slot_of(QStringView time) noexcept
{
    if (time.size() != 5)
        return -1;
    char ascii[5];
    for (qsizetype i = 0; i < 5; ++i) {
        if (time[i].unicode() >= 0x80)
            return -1;
        ascii[i] = char(time[i].unicode());
    }
    return TranslationTimes::slot_of(QByteArrayView(ascii, 5));
}

}  // namespace

void ShownTimes::append_other(QByteArrayView time)
{
    _other.append({qint32(_slots.size()), decode_utf8(time)});
}

TranslationTimes ShownTimes::times() const
{
    TranslationTimes times;
    for (const qint16 slot : _slots)
        if (slot >= 0)
            times.insert_slot(slot);
    for (const auto& other : _other)
        times.insert(other.second.toUtf8());
    return times;
}

void ShownTimes::keep_matching(HitGroup& group, QList<KeptTranslations::Entry> day) const
{
    group.translated.clear();
    group.translations = KeptTranslations();
    if (day.isEmpty() || _slots.empty())
        return;
    // The day's translations by their time: a time "dd:dd" as its slot, any other by its text.
    // A shown line whose minute has none, nearly every one, costs a bit test.
    std::vector<std::pair<qint32, qint32>> by_slot;  // slot and index into `day`
    std::vector<quint64> slot_bits(size_t((TranslationTimes::SLOTS + 63) / 64));
    QHash<QString, QList<qint32>> by_text;
    for (qint32 i = 0; i < qint32(day.size()); ++i) {
        const int slot = slot_of(day[i].key.time);
        if (slot < 0) {
            by_text[day[i].key.time].append(i);
            continue;
        }
        by_slot.emplace_back(slot, i);
        slot_bits[size_t(slot / 64)] |= quint64(1) << (slot % 64);
    }
    std::sort(by_slot.begin(), by_slot.end());
    // A speaker is looked up lower-cased but untrimmed, as the view looks it up; only the
    // speakers of lines at a translation's time are lower-cased.
    QHash<qint32, QString> lowered;
    const auto name_of = [&](qint32 s) -> const QString& {
        auto it = lowered.find(s);
        if (it == lowered.end())
            it = lowered.insert(s, to_qstring(QUtf8StringView(group.speakers[s])).toLower());
        return *it;
    };
    std::vector<bool> used(size_t(day.size()), false);
    qsizetype other_at = 0;
    for (qint32 p = 0; p < qint32(_slots.size()); ++p) {
        // The day's translations at the line's time, as a range of `by_slot` or a list.
        const int slot = _slots[size_t(p)];
        std::pair<const std::pair<qint32, qint32>*, const std::pair<qint32, qint32>*> range;
        const QList<qint32>* listed = nullptr;
        if (slot >= 0) {
            if ((slot_bits[size_t(slot / 64)] >> (slot % 64) & 1) == 0)
                continue;
            range = std::equal_range(
                by_slot.data(), by_slot.data() + by_slot.size(), std::pair<qint32, qint32>{slot, 0},
                [](const auto& a, const auto& b) { return a.first < b.first; });
        } else {
            while (_other[other_at].first < p)
                ++other_at;
            const auto found = by_text.constFind(_other[other_at].second);
            if (found == by_text.cend())
                continue;
            listed = &*found;
        }
        const QString& name = name_of(group.shown_speaker[p]);
        qint32 count = 0;
        const auto consider = [&](qint32 e) {
            if (day[e].key.speaker == name) {
                used[size_t(e)] = true;
                ++count;
            }
        };
        if (listed) {
            for (const qint32 e : *listed)
                consider(e);
        } else {
            for (auto it = range.first; it != range.second; ++it)
                consider(it->second);
        }
        // Dialog spam stands without its translations.
        if (count > 0 && !group.spam_indices.contains(group.show_indices[p]))
            group.translated.append({p, count});
    }
    QList<KeptTranslations::Entry> kept;
    for (qsizetype i = 0; i < day.size(); ++i)
        if (used[size_t(i)])
            kept.append(std::move(day[i]));
    group.translations = KeptTranslations(std::move(kept));
    group.translated.squeeze();
}

std::pair<qint64, qint64> log_stamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {-1, 0};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

}  // namespace qm
