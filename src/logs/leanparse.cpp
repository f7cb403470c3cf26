#include "logs/leanparse.h"

#include "logs/chatline.h"

#include <algorithm>

namespace qm {

ParsedLog parse_chat_log_lean(QByteArrayView bytes, qsizetype piece)
{
    piece = std::max<qsizetype>(piece, 1);
    if (bytes.size() <= piece)
        return parse_chat_log(bytes);
    ParsedLog whole;
    qsizetype at = 0;
    bool sized = false;
    while (at < bytes.size()) {
        // Cut after a line feed: a line never spans two pieces, and "\r\n" stays together.
        qsizetype end = std::min(bytes.size(), at + piece);
        if (end < bytes.size()) {
            const qsizetype feed =
                QByteArrayView(bytes.data() + end, bytes.size() - end).indexOf('\n');
            end = feed < 0 ? bytes.size() : end + feed + 1;
        }
        const ParsedLog part = parse_chat_log(bytes.sliced(at, end - at));
        if (!sized) {
            // Room for the rest as the first piece goes, with some to spare; what is missing
            // grows as it would, what is left is given back below.
            const double per_byte = double(part.size()) / double(end);
            const double text_per_byte = double(part.text().size()) / double(end);
            whole.reserve(qsizetype(double(bytes.size()) * text_per_byte * 1.01) + piece,
                          qsizetype(double(bytes.size()) * per_byte * 1.01) + 64);
            sized = true;
        }
        if (!whole.append(part))
            break;
        at = end;
    }
    whole.squeeze();
    return whole;
}

}  // namespace qm
