#pragma once

// Parsing a large log for the viewer, where the parsed log stays while it is shown: the same
// lines as parse_chat_log gives, but built a piece at a time into room sized once, so that
// besides the bytes and the result only a piece is held. Parsed whole, the text grows past the
// file's size by the cleaned messages, and while it moves both copies are held.

#include "logs/parsedlog.h"

#include <QByteArrayView>

namespace qm {

inline constexpr qsizetype LEAN_PIECE = qsizetype(256) << 10;

// `piece` bytes or so at a time, cut after a line end. Any thread.
ParsedLog parse_chat_log_lean(QByteArrayView bytes, qsizetype piece = LEAN_PIECE);

}  // namespace qm
