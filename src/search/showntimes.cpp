#include "search/showntimes.h"

#include "base/utf8.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr int TIME_SLOTS = TranslationKeys::TIMES;

qint64 slot_key(qint32 speaker, int slot) noexcept
{
    return qint64(speaker) * TIME_SLOTS + slot;
}

}  // namespace

void ShownTimes::note(qsizetype position, QByteArrayView time, qint32 speaker)
{
    // Noted for most shown lines of a broad search: a few bytes put in place cost less than
    // the general insertion, which weighs where its bytes come from.
    const qsizetype at = _times.size();
    _times.resize(at + time.size());
    std::memcpy(_times.data() + at, time.data(), size_t(time.size()));
    _starts.append({qint32(position), speaker, qint32(_times.size())});
}

void ShownTimes::count_translations(HitGroup& group) const
{
    group.translated.clear();
    if (group.translations.isEmpty() || _starts.isEmpty())
        return;
    // The map holds only keys that were found, few beside the shown lines: it is turned into
    // one by the group's speaker numbers and the time's bytes, so that the many lines without
    // translations cost a lookup each and nothing is decoded. A speaker is looked up lower-cased
    // but untrimmed, as the view looks it up.
    QHash<QString, QList<qint32>> numbers_of;
    for (qint32 s = 0; s < qint32(group.speakers.size()); ++s)
        numbers_of[to_qstring(QUtf8StringView(group.speakers[s])).toLower()].append(s);
    // A time written "dd:dd" in ASCII digits is a number below 10000, and one bit tells
    // whether any translation has it; other times go by their bytes.
    QHash<qint64, qint32> by_slot;
    QHash<std::pair<qint32, QByteArray>, qint32> by_bytes;
    std::vector<bool> slot_used(size_t(TIME_SLOTS), false);
    for (auto it = group.translations.cbegin(); it != group.translations.cend(); ++it) {
        if (it->isEmpty())
            continue;
        const auto numbers = numbers_of.constFind(it.key().speaker);
        if (numbers == numbers_of.cend())
            continue;
        const QByteArray time = it.key().time.toUtf8();
        const int slot = TranslationKeys::time_slot(time);
        for (const qint32 s : *numbers) {
            if (slot >= 0)
                by_slot.insert(slot_key(s, slot), qint32(it->size()));
            else
                by_bytes.insert({s, time}, qint32(it->size()));
        }
        if (slot >= 0)
            slot_used[size_t(slot)] = true;
    }
    if (by_slot.isEmpty() && by_bytes.isEmpty())
        return;
    const qsizetype shown_count = group.show_indices.size();
    qint32 time_begin = 0;
    for (qsizetype k = 0; k < _starts.size(); ++k) {
        const Key& key = _starts[k];
        const QByteArrayView time =
            QByteArrayView(_times).sliced(time_begin, key.time_end - time_begin);
        time_begin = key.time_end;
        qint32 count = 0;
        if (const int slot = TranslationKeys::time_slot(time); slot >= 0) {
            if (!slot_used[size_t(slot)])
                continue;
            count = by_slot.value(slot_key(key.speaker, slot));
        } else if (!by_bytes.isEmpty()) {
            // Ill-formed bytes stand as the decoded time would have them.
            const bool ascii =
                std::all_of(time.begin(), time.end(), [](char c) { return uchar(c) < 0x80; });
            const QByteArray as_text =
                ascii ? QByteArray::fromRawData(time.data(), time.size()) : sanitized_utf8(time);
            count = by_bytes.value({key.speaker, as_text});
        }
        if (count == 0)
            continue;
        const qsizetype end = k + 1 < _starts.size() ? _starts[k + 1].start : shown_count;
        // Dialog spam stands without its translations.
        for (qsizetype p = key.start; p < end; ++p)
            if (!group.spam_indices.contains(group.show_indices[p]))
                group.translated.append({qint32(p), count});
    }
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
