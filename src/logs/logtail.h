#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// What one look at a followed log found.
struct TailStep {
    enum class Kind {
        Unchanged,  // nothing new, or only part of a line that is still being written
        Appended,   // `bytes` holds the whole lines written since the last look
        Reread,     // the log is not what was read: `bytes` holds all its whole lines anew
        Missing,    // the log (or its folder) is gone; the next look that finds it rereads it
    };
    Kind kind = Kind::Unchanged;
    QByteArray bytes;
};

// Follows a log that another program appends to, reading only what was added since the last
// look, and only up to the last line end: a line still being written waits for its end, so a
// reader of the bytes handed out sees the same lines as one that reads the file later. The file
// is opened for the moment of a read only, with every sharing right, so the writer may go on
// writing, renaming or deleting it.
//
// A log that became shorter, or whose last 4 KiB handed out are no longer what they were, is
// read whole again. A change further inside a file whose end stayed is not seen: that would
// cost reading the whole file on every look.
class LogTail {
public:
    explicit LogTail(QString path);

    // Looks at the file once. Cheap while nothing changed: it reads the last 4 KiB handed out.
    TailStep look();

    const QString& path() const noexcept { return _path; }
    // Bytes handed out so far, all of them whole lines.
    qint64 consumed() const noexcept { return _consumed; }

private:
    TailStep _reread();
    TailStep _gone();
    // Remembers the end of what was handed out, to see a rewrite by it later.
    void _keep_marks(const QByteArray& read, qint64 read_from);

    QString _path;
    qint64 _consumed = 0;
    bool _missing = false;
    bool _read_once = false;
    QByteArray _tail;  // the last bytes handed out
};

}  // namespace qm
