#include "search/showntimes.h"

#include "base/utf8.h"

#include <QFileInfo>

namespace qm {

void ShownTimes::note(qsizetype position, QByteArrayView time, qint32 speaker)
{
    m_times.append(time);
    m_starts.append({qint32(position), speaker, qint32(m_times.size())});
}

void ShownTimes::count_translations(HitGroup& group) const
{
    group.translated.clear();
    if (group.translations.isEmpty() || m_starts.isEmpty())
        return;
    // The keys lower-case the speaker (untrimmed, as the view looks them up), each once.
    QList<QString> lowered(group.speakers.size());
    QList<bool> done(group.speakers.size(), false);
    const qsizetype shown_count = group.show_indices.size();
    qint32 time_begin = 0;
    for (qsizetype k = 0; k < m_starts.size(); ++k) {
        const Key& key = m_starts[k];
        const QByteArrayView time =
            QByteArrayView(m_times).sliced(time_begin, key.time_end - time_begin);
        time_begin = key.time_end;
        if (!done[key.speaker]) {
            lowered[key.speaker] =
                to_qstring(QUtf8StringView(group.speakers[key.speaker])).toLower();
            done[key.speaker] = true;
        }
        const auto it =
            group.translations.constFind({to_qstring(QUtf8StringView(time)), lowered[key.speaker]});
        if (it == group.translations.cend() || it->isEmpty())
            continue;
        const qsizetype end = k + 1 < m_starts.size() ? m_starts[k + 1].start : shown_count;
        // Dialog spam stands without its translations.
        for (qsizetype p = key.start; p < end; ++p)
            if (!group.spam_indices.contains(group.show_indices[p]))
                group.translated.append({qint32(p), qint32(it->size())});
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
