#pragma once

// What the kernel says of this process's memory, for the benchmarks' figures.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qm::bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1 where there is none.
inline qint64 status_kib(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The same in MiB.
inline double status_mib(const QByteArray& field)
{
    const qint64 kib = status_kib(field);
    return kib < 0 ? -1 : double(kib) / 1024;
}

}  // namespace qm::bench
