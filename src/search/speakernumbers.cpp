#include "search/speakernumbers.h"

#include "base/utf8.h"

namespace qm {

QByteArray speaker_as_read(QByteArrayView speaker)
{
    return utf8_is_valid(speaker) ? speaker.toByteArray() : sanitized_utf8(speaker);
}

}  // namespace qm
