#include "search/showntimes.h"

#include "base/utf8.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace qm {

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
    // The day's speakers by number, so that a line is matched by comparing numbers.
    QHash<QString, qint32> day_speakers;
    std::vector<qint32> speaker_of(size_t(day.size()));
    for (qsizetype i = 0; i < day.size(); ++i) {
        const qsizetype known = day_speakers.size();
        qint32& number = day_speakers[day[i].key.speaker];
        if (day_speakers.size() != known)
            number = qint32(known);
        speaker_of[size_t(i)] = number;
    }
    // The day's translations by time and speaker: a time "dd:dd" as its slot, any other by its
    // text. A shown line whose minute has none, nearly every one, costs a bit test.
    struct ByTime {
        qint32 slot, speaker, index;
        bool operator<(const ByTime& o) const noexcept
        {
            return slot != o.slot ? slot < o.slot : speaker < o.speaker;
        }
    };
    std::vector<ByTime> by_slot;
    std::vector<quint64> slot_bits(size_t((TranslationTimes::SLOTS + 63) / 64));
    QHash<std::pair<QString, qint32>, QList<qint32>> by_text;
    for (qint32 i = 0; i < qint32(day.size()); ++i) {
        const int slot = TranslationTimes::slot_of(QStringView(day[i].key.time));
        if (slot < 0) {
            by_text[{day[i].key.time, speaker_of[size_t(i)]}].append(i);
            continue;
        }
        by_slot.push_back({slot, speaker_of[size_t(i)], i});
        slot_bits[size_t(slot / 64)] |= quint64(1) << (slot % 64);
    }
    std::stable_sort(by_slot.begin(), by_slot.end());
    // A shown speaker is looked up lower-cased but untrimmed, as the view looks it up, and only
    // once it stands at a translation's time; -2 until then, -1 when the day has none of it.
    std::vector<qint32> day_speaker_of_shown(size_t(group.speakers.size()), -2);
    const auto day_speaker = [&](qint32 s) {
        qint32& number = day_speaker_of_shown[size_t(s)];
        if (number == -2)
            number =
                day_speakers.value(to_qstring(QUtf8StringView(group.speakers[s])).toLower(), -1);
        return number;
    };
    std::vector<bool> used(size_t(day.size()), false);
    qsizetype other_at = 0;
    for (qint32 p = 0; p < qint32(_slots.size()); ++p) {
        const int slot = _slots[size_t(p)];
        if (slot >= 0 && (slot_bits[size_t(slot / 64)] >> (slot % 64) & 1) == 0)
            continue;
        if (slot < 0) {
            while (_other[other_at].first < p)
                ++other_at;
            if (by_text.isEmpty())
                continue;
        }
        const qint32 speaker = day_speaker(group.shown_speaker[p]);
        if (speaker < 0)
            continue;
        qint32 count = 0;
        if (slot >= 0) {
            const auto [first, last] =
                std::equal_range(by_slot.cbegin(), by_slot.cend(), ByTime{slot, speaker, 0});
            for (auto it = first; it != last; ++it)
                used[size_t(it->index)] = true;
            count = qint32(last - first);
        } else {
            const auto listed = by_text.constFind({_other[other_at].second, speaker});
            if (listed == by_text.cend())
                continue;
            for (const qint32 e : *listed)
                used[size_t(e)] = true;
            count = qint32(listed->size());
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
