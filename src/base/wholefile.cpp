#include "base/wholefile.h"

#include "base/folderlisting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QString NOT_A_FILE = u"Keine gewöhnliche Datei."_s;
const QString TOO_LARGE = u"Die Datei ist zu groß, um sie ganz zu lesen."_s;

// A regular file open for reading. On Unix it is read through its handle alone: Qt's file asks
// the system for the size and the position several times more per file, which a search over
// thousands of logs feels.
class ReadHandle {
public:
    ReadHandle() = default;
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
#ifdef Q_OS_UNIX
    ~ReadHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
#endif

    // Opens `path` only when it is a regular file. On Unix the file is opened without blocking
    // first and looked at through the open handle, so a pipe put there meanwhile cannot stall
    // the open either.
    bool open(const QString& path, QString& error);
    bool seek(qint64 to);
    qint64 size() const;
    // What was read, 0 at the end, or -1 when the read failed.
    qint64 read(char* into, qint64 most);
    bool failed() const;
    QString reason() const;

private:
#ifdef Q_OS_UNIX
    int m_fd = -1;
    qint64 m_size = 0;
    int m_errno = 0;
#else
    QFile m_file;
#endif
};

#ifdef Q_OS_UNIX
bool ReadHandle::open(const QString& path, QString& error)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = NOT_A_FILE;
        return false;
    }
    m_size = qint64(st.st_size);
    return true;
}

bool ReadHandle::seek(qint64 to)
{
    if (::lseek(m_fd, off_t(to), SEEK_SET) >= 0)
        return true;
    m_errno = errno;
    return false;
}

qint64 ReadHandle::size() const
{
    return m_size;
}

qint64 ReadHandle::read(char* into, qint64 most)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, into, size_t(most));
        if (n >= 0)
            return qint64(n);
        if (errno != EINTR) {
            m_errno = errno;
            return -1;
        }
    }
}

bool ReadHandle::failed() const
{
    return m_errno != 0;
}

QString ReadHandle::reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_errno));
}
#else
bool ReadHandle::open(const QString& path, QString& error)
{
    QFile& file = m_file;
#if defined(Q_OS_WIN)
    if (!QFileInfo(path).isFile()) {
        error = NOT_A_FILE;
        return false;
    }
    // Every sharing right, deleting included, which Qt's own open withholds: the game must stay
    // free to write, rename or delete a log while it is read here.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = QString::fromStdString(
            std::system_category().message(static_cast<int>(GetLastError())));
        return false;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = NOT_A_FILE;
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error = NOT_A_FILE;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        error = file.errorString();
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile()) {
        error = NOT_A_FILE;
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool ReadHandle::seek(qint64 to)
{
    return m_file.seek(to);
}

qint64 ReadHandle::size() const
{
    return m_file.size();
}

qint64 ReadHandle::read(char* into, qint64 most)
{
    return m_file.read(into, most);
}

bool ReadHandle::failed() const
{
    return m_file.error() != QFileDevice::NoError;
}

QString ReadHandle::reason() const
{
    return m_file.errorString();
}
#endif

// QSaveFile names its temporary after the target plus seven characters; a name longer than
// this would make the temporary's name too long for the file system, though the name fits.
constexpr qsizetype LONGEST_NAME_FOR_SAVEFILE = 255 - 7;

qsizetype name_length(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
#ifdef Q_OS_WIN
    return name.size();
#else
    return QFile::encodeName(name).size();
#endif
}

// The longest name the file system of `dir` takes; 255 where it cannot be asked.
qsizetype longest_name_in(const QString& dir)
{
#ifdef Q_OS_UNIX
    const long n = ::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX);
    if (n > 0)
        return qsizetype(n);
#else
    Q_UNUSED(dir);
#endif
    return 255;
}

// Side files: the program's own temporaries, ".qm-" and up to eight hex digits, written
// beside a file and renamed over it. A process killed in between leaves them behind, so a
// write into a folder removes those that no write is still busy with: none of this process's,
// and none written to in the last two minutes, which may be another running copy's.
class SideFiles {
public:
    static SideFiles& instance()
    {
        static SideFiles files;
        return files;
    }

    // A free side name beside `path`, held as live until let go; empty when none is free.
    QString take_name_beside(const QString& path)
    {
        const QDir dir = QFileInfo(path).dir();
        sweep_once(dir);
        QMutexLocker lock(&m_mutex);
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = dir.filePath(
                SIDE_PREFIX + QString::number(QRandomGenerator::global()->generate(), 16));
            const QFileInfo info(name);
            if (!info.exists() && !info.isSymLink() && !m_live.contains(name)) {
                m_live.insert(name);
                return name;
            }
        }
        return {};
    }

    void let_go(const QString& name)
    {
        QMutexLocker lock(&m_mutex);
        m_live.remove(name);
    }

private:
    // Younger side files may belong to another copy of the program that is writing right now.
    static constexpr qint64 STALE_AFTER_SECONDS = 120;

    static bool is_side_name(QStringView name)
    {
        if (!name.startsWith(SIDE_PREFIX))
            return false;
        const QStringView digits = name.sliced(SIDE_PREFIX.size());
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        return std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        });
    }

    // Sweeps a folder at its first write in the run, and again once the youngest side file it
    // had to leave there has grown stale. The folder is read through the standard library:
    // Qt's link and local-time look-ups on Windows keep a worker thread's process from ending
    // under Wine.
    void sweep_once(const QDir& dir)
    {
        namespace fs = std::filesystem;
        using Clock = fs::file_time_type::clock;
        const QString key = dir.absolutePath();
        const auto now = Clock::now();
        {
            QMutexLocker lock(&m_mutex);
            const auto due = m_next_sweep.constFind(key);
            if (due != m_next_sweep.cend() && (!due->has_value() || now < **due))
                return;
            m_next_sweep.insert(key, std::nullopt);
        }
        const auto stale_before = now - std::chrono::seconds(STALE_AFTER_SECONDS);
        std::optional<fs::file_time_type> youngest_left;
        std::error_code ec;
        for (fs::directory_iterator it(native_fs_path(key), ec), end; !ec && it != end;
             it.increment(ec)) {
            const QString name = QString::fromStdU16String(it->path().filename().u16string());
            std::error_code entry_ec;
            if (!is_side_name(name) || !it->is_regular_file(entry_ec) || it->is_symlink(entry_ec))
                continue;
            const fs::file_time_type modified = it->last_write_time(entry_ec);
            if (entry_ec)
                continue;
            QMutexLocker lock(&m_mutex);
            if (m_live.contains(dir.filePath(name)))
                continue;
            if (modified < stale_before)
                fs::remove(it->path(), entry_ec);
            else if (!youngest_left || modified > *youngest_left)
                youngest_left = modified;
        }
        if (youngest_left) {
            QMutexLocker lock(&m_mutex);
            m_next_sweep.insert(key, *youngest_left + std::chrono::seconds(STALE_AFTER_SECONDS));
        }
    }

    inline static const QString SIDE_PREFIX = u".qm-"_s;
    QMutex m_mutex;
    QSet<QString> m_live;
    // When a folder is to be swept again; nullopt: swept, nothing left to wait for.
    QHash<QString, std::optional<std::filesystem::file_time_type>> m_next_sweep;
};

// One file on its way to replacing its name: the temporary is written first (prepare), then
// renamed into place (commit). QSaveFile follows a symbolic link at its name and would replace
// the link's target, so a link is handled apart: the new file is saved under a short fresh
// name beside it and then renamed over the link itself. A long name goes the same way.
class PendingFile {
public:
    explicit PendingFile(QString path, WaitForDisk wait = WaitForDisk::Yes)
        : m_path(std::move(path))
        , m_wait(wait)
    {
        const QFileInfo info(m_path);
        m_existed = info.exists() || info.isSymLink();
        // QSaveFile always waits for the disk; without the wait the new file is written under
        // a side name by hand and renamed the same way.
        if (info.isSymbolicLink() || name_length(m_path) > LONGEST_NAME_FOR_SAVEFILE ||
            wait == WaitForDisk::No)
            m_side_name = SideFiles::instance().take_name_beside(m_path);
        if (m_side_name && !info.isSymLink() && info.exists())
            m_permissions = info.permissions();
    }

    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        // A side file written by hand and never renamed goes again.
        if (m_plain_written)
            QFile::remove(*m_side_name);
        if (m_side_name && !m_side_name->isEmpty())
            SideFiles::instance().let_go(*m_side_name);
    }

    const QString& path() const noexcept { return m_path; }
    bool existed() const noexcept { return m_existed; }

    std::optional<QString> prepare(QByteArrayView bytes)
    {
        if (m_side_name.has_value() && m_side_name->isEmpty())
            return u"Kein freier vorübergehender Name."_s;
        // The side name is short, so a name too long for the file system would only fail at
        // the rename, after other files of the same call may have been replaced.
        if (m_side_name && name_length(m_path) > longest_name_in(QFileInfo(m_path).path()))
            return u"Der Dateiname ist zu lang."_s;
        if (m_wait == WaitForDisk::No)
            return write_plain(bytes);
        m_file = std::make_unique<QSaveFile>(m_side_name ? *m_side_name : m_path);
        // Never write into the old file in place when no temporary can be made beside it.
        m_file->setDirectWriteFallback(false);
        // Unbuffered, so a failing write is seen by this write call and not lost in a flush
        // at commit time (Qt 6.4's commit can report success after a failed final flush).
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail();
        const qint64 written = m_file->write(bytes.data(), bytes.size());
        if (written != bytes.size() || !m_file->flush() || m_file->error() != QFileDevice::NoError)
            return fail();
        return std::nullopt;
    }

    std::optional<QString> commit()
    {
        if (m_file && !m_file->commit()) {
            const QString why = m_file->errorString();
            m_file.reset();
            return why;
        }
        m_file.reset();
        m_plain_written = false;
        if (!m_side_name)
            return std::nullopt;
        if (m_permissions)
            QFile::setPermissions(*m_side_name, *m_permissions);
        // A rename replaces the directory entry, which is the link itself, not its target.
        std::optional<QString> why = rename_replacing(*m_side_name, m_path);
        if (why)
            QFile::remove(*m_side_name);
        return why;
    }

private:
    QString m_path;
    // The name the new file is saved under before it is renamed over a link or a long name;
    // empty when no free one was found.
    std::optional<QString> m_side_name;
    std::optional<QFileDevice::Permissions> m_permissions;  // of an old file a side name replaces
    bool m_existed = false;
    WaitForDisk m_wait;
    std::unique_ptr<QSaveFile> m_file;
    bool m_plain_written = false;  // the side file is written by hand and not yet renamed

    // The side file, created new and written unbuffered, every step checked as QSaveFile's.
    std::optional<QString> write_plain(QByteArrayView bytes)
    {
        QFile file(*m_side_name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return file.errorString();
        m_plain_written = true;
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written == bytes.size() && file.flush() && file.error() == QFileDevice::NoError) {
            file.close();
            if (file.error() == QFileDevice::NoError)
                return std::nullopt;
        }
        const QString why =
            file.error() == QFileDevice::NoError ? u"Schreibfehler."_s : file.errorString();
        file.close();
        QFile::remove(*m_side_name);
        m_plain_written = false;
        return why;
    }

    QString fail()
    {
        QString why = m_file->errorString();
        if (why.isEmpty() || m_file->error() == QFileDevice::NoError)
            why = u"Schreibfehler."_s;
        m_file->cancelWriting();
        m_file.reset();
        return why;
    }
};

}  // namespace

namespace {

// Reads `file` from `from` to its end into `buffer`, as read_regular_file describes.
ReadOutcome read_open_file(ReadHandle& file, qint64 from, QByteArray& buffer, QString* error,
                           qint64 limit)
{
    if (from > 0 && !file.seek(from)) {
        if (error)
            *error = file.reason();
        return ReadOutcome::Unreadable;
    }
    const auto too_large = [&] {
        buffer.resize(0);
        if (error)
            *error = TOO_LARGE;
        return ReadOutcome::TooLarge;
    };
    const qint64 at_open = qMax<qint64>(file.size() - from, 0);
    if (at_open > limit)
        return too_large();
    const qint64 bound = qMin(at_open + READ_GROWTH, limit);
    qint64 got = 0;
    // The size taken at opening is read in one go; what the file has grown by since (or all
    // of it, when it reported no size) follows in chunks, up to the bound.
    if (at_open > 0) {
        buffer.resize(qsizetype(at_open));
        while (got < buffer.size()) {
            const qint64 n = file.read(buffer.data() + got, buffer.size() - got);
            if (n <= 0) {
                buffer.resize(qsizetype(got));
                if (n < 0)
                    break;
                if (error)
                    error->clear();
                return ReadOutcome::Whole;
            }
            got += n;
        }
    }
    char chunk[16384];
    while (got < bound && !file.failed()) {
        const qint64 n = file.read(chunk, qMin<qint64>(qint64(sizeof chunk), bound - got));
        if (n <= 0)
            break;
        buffer.append(chunk, qsizetype(n));
        got += n;
    }
    buffer.resize(qsizetype(got));
    if (file.failed()) {
        if (error)
            *error = file.reason();
        return ReadOutcome::Partial;
    }
    // At the limit, one byte more means the file holds more than may be read.
    if (got == limit && file.read(chunk, 1) > 0)
        return too_large();
    if (error)
        error->clear();
    return ReadOutcome::Whole;
}

ReadOutcome read_regular_file_from(const QString& path, qint64 from, QByteArray& buffer,
                                   QString* error, qint64 limit)
{
    buffer.resize(0);  // keeps the capacity
    ReadHandle file;
    QString why;
    if (!file.open(path, why)) {
        if (error)
            *error = why;
        return ReadOutcome::Unreadable;
    }
    return read_open_file(file, from, buffer, error, limit);
}

}  // namespace

ReadOutcome read_regular_file(const QString& path, QByteArray& buffer, QString* error, qint64 limit)
{
    return read_regular_file_from(path, 0, buffer, error, limit);
}

ReadOutcome read_file_after(const QString& path, qint64 from, QByteArray& buffer, QString* error)
{
    return read_regular_file_from(path, from, buffer, error, READ_LIMIT);
}

std::optional<QString> rename_replacing(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(native_fs_path(from), native_fs_path(to), ec);
    if (!ec)
        return std::nullopt;
    return QString::fromLocal8Bit(ec.message().c_str());
}

std::optional<QString> replace_whole_file(const QString& path, QByteArrayView bytes)
{
    PendingFile file(path);
    if (auto why = file.prepare(bytes))
        return why;
    return file.commit();
}

std::optional<ReplaceFailure> replace_whole_files(const QList<WholeFile>& files, WaitForDisk wait)
{
    std::vector<std::unique_ptr<PendingFile>> pending;
    pending.reserve(size_t(files.size()));
    for (const WholeFile& f : files) {
        pending.push_back(std::make_unique<PendingFile>(f.path, wait));
        if (auto why = pending.back()->prepare(f.bytes))
            return ReplaceFailure{f.path, *why};
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (auto why = pending[i]->commit()) {
            for (size_t k = 0; k < i; ++k)
                if (!pending[k]->existed())
                    QFile::remove(pending[k]->path());
            return ReplaceFailure{pending[i]->path(), *why};
        }
    }
    return std::nullopt;
}

}  // namespace qm
