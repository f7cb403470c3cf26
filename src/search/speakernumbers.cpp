#include "search/speakernumbers.h"

#include "base/utf8.h"

namespace qm {

QByteArray speaker_as_read(QByteArrayView speaker)
{
    return utf8_is_valid(speaker) ? speaker.toByteArray() : sanitized_utf8(speaker);
}

QList<qint32> key_speakers(const HitGroup& group, TranslationKeys& keys)
{
    // The same few players speak in log after log, and lower-casing a name that is not all
    // ASCII costs about a thousand instructions: a thread keeps the names it lowered, a
    // bounded number of short ones.
    constexpr qsizetype KEPT_NAMES = 1024;
    constexpr qsizetype KEPT_NAME_BYTES = 64;
    static QThreadStorage<QHash<QByteArray, QString>> lowered_of_threads;
    QHash<QByteArray, QString>& lowered = lowered_of_threads.localData();
    QList<qint32> out;
    out.reserve(group.speakers.size());
    for (const QByteArray& speaker : group.speakers) {
        if (speaker.size() > KEPT_NAME_BYTES) {
            out.append(keys.speaker_number(decode_utf8(speaker).toLower()));
            continue;
        }
        auto known = lowered.constFind(speaker);
        if (known == lowered.cend()) {
            if (lowered.size() >= KEPT_NAMES)
                lowered.clear();
            known = lowered.insert(speaker, decode_utf8(speaker).toLower());
        }
        out.append(keys.speaker_number(*known));
    }
    return out;
}

}  // namespace qm
