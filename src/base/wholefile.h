#pragma once

// Reading and replacing whole files: the one place where the program's files are read in one
// piece or written in one piece. Every layer may use it; it depends on Qt Core alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

// ---- Reading -----------------------------------------------------------------------------------

// The most a file may hold to be read: the chat-line reader's 32-bit offsets cannot address
// more.
inline constexpr qint64 READ_LIMIT = 0xFFFFFFFF;
// What a file may grow by while it is read (the game appends to the open log); a file that
// reports no size, like many under /proc, is read to this much.
inline constexpr qint64 READ_GROWTH = qint64(16) << 20;

enum class ReadOutcome {
    Whole,       // read to its end (or to the growth bound)
    Partial,     // opened, but a read failed part-way: the buffer holds what was read
    TooLarge,    // holds more than the caller's limit: nothing is kept
    Unreadable,  // not a regular file, or it could not be opened
};

// Reads the regular file at `path` (a link to one counts) into `buffer`, reusing its capacity.
// Anything else that stands there (a pipe, a device, a folder) is refused without being
// waited on. At most the size taken at opening plus READ_GROWTH is read, so a file that never
// ends cannot exhaust memory. A file of more than `limit` bytes is TooLarge, never cut at the
// limit: one that is larger at opening costs no read at all, one that grows past it while it
// is read is dropped. `error`, when given, receives the reason for anything but Whole.
ReadOutcome read_regular_file(const QString& path, QByteArray& buffer, QString* error = nullptr,
                              qint64 limit = READ_LIMIT);

// Reads the bytes of the regular file at `path` from offset `from` to its end, as
// read_regular_file reads a whole file: for a file that another program appends to, of which
// only the new part is wanted. Nothing lies past the end of a file that is shorter than `from`.
ReadOutcome read_file_after(const QString& path, qint64 from, QByteArray& buffer,
                            QString* error = nullptr);

// Whether the buffer holds the file's bytes, all of them or those read before a read failed.
constexpr bool holds_bytes(ReadOutcome read) noexcept
{
    return read == ReadOutcome::Whole || read == ReadOutcome::Partial;
}

// ---- Writing -----------------------------------------------------------------------------------

struct WholeFile {
    QString path;
    QByteArray bytes;
};

// Replaces or creates the file at `path` through a temporary file beside it that is written,
// flushed and checked at every step, then renamed over the name. The name therefore holds
// either its old bytes or all of `bytes`, also when the disk fills up part-way. A symbolic link
// at the name is replaced by the new file and never written through; links among the folders
// above are followed. Returns the system's reason when the file was not replaced.
std::optional<QString> replace_whole_file(const QString& path, QByteArrayView bytes);

// Gives the file at `from` the name `to`, replacing a file of that name; a symbolic link at
// `from` is moved itself, not its target. Returns the system's reason when it failed.
std::optional<QString> rename_replacing(const QString& from, const QString& to);

// Whether a replacement waits until the new bytes are on the disk before it takes the name.
// Without the wait a file is still replaced whole or not at all for every program that reads
// it, whatever becomes of this one; only a crash of the whole system before the system has
// written its buffers out may leave a new file shorter. Worth it for copies that can be made
// again, where waiting for the disk file by file takes most of the time.
enum class WaitForDisk { Yes, No };

struct ReplaceFailure {
    QString path;    // the file that failed
    QString reason;  // the system's reason
};

// Replaces several files as one: every temporary is written and checked before the first is
// renamed into place, so a failure while writing (a full disk, a name that is too long) leaves
// every file as it was. Should a rename fail after an earlier one went through, the earlier
// files this call created are removed again; files that existed before keep their new bytes.
std::optional<ReplaceFailure> replace_whole_files(const QList<WholeFile>& files,
                                                  WaitForDisk wait = WaitForDisk::Yes);

}  // namespace qm
