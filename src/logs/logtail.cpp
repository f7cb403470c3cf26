#include "logs/logtail.h"

#include "base/wholefile.h"

#include <QFileInfo>

#include <utility>

namespace qm {

namespace {

// How much of the end of what was handed out is kept to see a rewrite by.
constexpr qsizetype MARK_BYTES = 4096;

// The length of the whole lines at the start of `bytes`: up to and with the last LF or CR. A CR
// whose LF has not come yet ends the line already; the LF that follows then ends an empty line,
// which is no chat line, so the lines read are the same.
qsizetype whole_lines(QByteArrayView bytes) noexcept
{
    for (qsizetype i = bytes.size(); i > 0; --i)
        if (bytes[i - 1] == '\n' || bytes[i - 1] == '\r')
            return i;
    return 0;
}

}  // namespace

LogTail::LogTail(QString path)
    : _path(std::move(path))
{}

TailStep LogTail::look()
{
    if (!QFileInfo(_path).isFile())
        return _gone();
    if (!_read_once || _missing)
        return _reread();
    // Read from a little before the end of what was handed out, to see that those bytes are
    // still there. The size and time the system reports are not trusted to tell a change: on
    // Windows they may lag behind a file that another program holds open for writing.
    const qint64 from = _consumed - _tail.size();
    QByteArray read;
    if (!holds_bytes(read_file_after(_path, from, read)))
        return _gone();
    if (!read.startsWith(_tail))
        return _reread();
    const QByteArrayView fresh = QByteArrayView(read).sliced(_tail.size());
    const qsizetype lines = whole_lines(fresh);
    if (lines == 0)
        return {};
    TailStep step{TailStep::Kind::Appended, fresh.first(lines).toByteArray()};
    _consumed += lines;
    read.truncate(_tail.size() + lines);
    _keep_marks(read, from);
    return step;
}

TailStep LogTail::_gone()
{
    _read_once = false;
    if (std::exchange(_missing, true))
        return {};
    return {TailStep::Kind::Missing, {}};
}

TailStep LogTail::_reread()
{
    QByteArray read;
    if (!holds_bytes(read_regular_file(_path, read)))
        return _gone();
    _read_once = true;
    _missing = false;
    read.truncate(whole_lines(read));
    _consumed = read.size();
    _keep_marks(read, 0);
    return {TailStep::Kind::Reread, std::move(read)};
}

void LogTail::_keep_marks(const QByteArray& read, qint64 read_from)
{
    const qsizetype end = qsizetype(_consumed - read_from);
    const qsizetype keep = qMin<qsizetype>(qsizetype(_consumed), MARK_BYTES);
    _tail = read.sliced(end - keep, keep);
}

}  // namespace qm
