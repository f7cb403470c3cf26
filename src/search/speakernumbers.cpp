/*
 * Turns speaker bytes into names, and a group's names into their numbers in a TranslationKeys.
 */
#include "search/speakernumbers.h"

#include "base/utf8.h"

namespace qm {

QByteArray speaker_as_read(QByteArrayView speaker)
{
    return utf8_is_valid(speaker) ? speaker.toByteArray() : sanitized_utf8(speaker);
}

QList<qint32> key_speakers(const HitGroup& group, TranslationKeys& keys)
{
    QList<qint32> out;
    out.reserve(group.speakers.size());
    // Lower-cased first, so "Anna" and "ANNA" ask for the same number; out[i] belongs to
    // speakers[i].
    for (const QByteArray& speaker : group.speakers)
        out.append(keys.speaker_number(decode_utf8(speaker).toLower()));
    return out;
}

}  // namespace qm
