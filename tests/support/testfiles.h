#pragma once

// Writing and reading the files of a test's fixture.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace qm::test {

// The bytes of a string literal, embedded NUL bytes kept: QByteArray(const char*) would stop at
// the first.
template <qsizetype N>
QByteArray bytes(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

// Writes `bytes` to `path`, making its folders; a fixture that cannot be written ends the test
// run, as nothing after it would mean anything.
inline void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// An empty file at `path`, its folders made.
inline void touch(const QString& path)
{
    write_file(path, {});
}

// A log of `lines`, each ended by LF.
inline void write_log(const QString& path, const QStringList& lines)
{
    write_file(path, lines.join(u'\n').toUtf8() + '\n');
}

// The bytes at `path`, or "<missing>" when it cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace qm::test
