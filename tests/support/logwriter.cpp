// Writes a chat log as the game does: opened once, kept open while lines are appended with
// pauses between the pieces (a line may be cut anywhere, also between its CR and LF), each
// piece flushed to the system. On Windows the file is shared for reading only, the strictest
// a writer may be and a reader still open it. After the last line the file stays open until a
// line arrives on the standard input, so a test can look at it while it is held.
//
// usage: logwriter FILE LINES PAUSE_MS

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QByteArray line_of(int i)
{
    return "[10:" + QByteArray::number(10 + i % 50) + "] [acc] Schreiber: [Talk] Zeile " +
           QByteArray::number(i) + "\r\n";
}

class Writer {
public:
    explicit Writer(const QString& path)
    {
#ifdef Q_OS_WIN
        _h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_APPEND_DATA,
                         FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        _ok = _h != INVALID_HANDLE_VALUE;
#else
        _file.setFileName(path);
        _ok = _file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
#endif
    }
    ~Writer()
    {
#ifdef Q_OS_WIN
        if (_ok)
            CloseHandle(_h);
#endif
    }
    bool ok() const
    {
        return _ok;
    }
    bool write(const QByteArray& bytes)
    {
#ifdef Q_OS_WIN
        DWORD written = 0;
        return WriteFile(_h, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
               written == DWORD(bytes.size());
#else
        return _file.write(bytes) == bytes.size();
#endif
    }

private:
    bool _ok = false;
#ifdef Q_OS_WIN
    HANDLE _h = INVALID_HANDLE_VALUE;
#else
    QFile _file;
#endif
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int lines = std::atoi(argv[2]);
    const int pause_ms = std::atoi(argv[3]);
    Writer out(path);
    if (!out.ok())
        return 3;
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = line_of(i);
        // Every third line in two pieces: cut inside it, or between its CR and LF.
        const qsizetype cut = i % 3 == 0 ? line.size() - 1 : i % 3 == 1 ? line.size() / 2 : 0;
        if (cut > 0) {
            if (!out.write(line.first(cut)))
                return 4;
            QThread::msleep(pause_ms);
        }
        if (!out.write(line.sliced(cut)))
            return 4;
        QThread::msleep(pause_ms);
    }
    std::fputs("written\n", stdout);
    std::fflush(stdout);
    char answer[8];
    (void)std::fgets(answer, sizeof answer, stdin);
    return 0;
}
