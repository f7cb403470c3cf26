#pragma once

// Finding a short run of bytes in a long buffer: the first and the last byte of the run are
// compared at 16 places at once, and only where both fit are the bytes between looked at.

#include <QByteArrayView>

namespace qm {

enum class AsciiCase {
    Exact,
    Ignore,  // ASCII letters match in either case; the needle must be upper case
};

// Where `needle` first stands in `haystack` at or after `from`; -1 when nowhere.
qsizetype find_bytes(QByteArrayView haystack, QByteArrayView needle, qsizetype from = 0,
                     AsciiCase letter_case = AsciiCase::Exact) noexcept;

}  // namespace qm
