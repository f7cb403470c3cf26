// Times reading an archive index with many characters, at two sizes: the time per character
// stays the same while the reader is linear, and doubles with the size when it is not. Then
// what the program's own files cost at their size limits: a realistic large index read whole,
// and a settings file and an index of zeros far beyond the limits, which must cost no more
// than a look at their size.
//   bench_archiv_index [CHARACTERS]

#include "app/config.h"
#include "archive/archivdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QByteArray index_bytes(int characters)
{
    qm::ArchivData data;
    for (int i = 0; i < characters; ++i)
        data.characters.append({u"Character %1"_s.arg(i),
                                {{u"2024-01-01"_s, u"/logs/_Bearbeitete_Logs/c%1.txt"_s.arg(i)}}});
    return qm::archiv_index_text(u"2024-01-01 10:00", data, qm::OsConventions::unix_rules());
}

double parse_ms(const QByteArray& bytes, int expected)
{
    QElapsedTimer timer;
    timer.start();
    const auto index = qm::parse_archiv_index(bytes);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!index || index->data.characters.size() != expected) {
        std::fputs("bench_archiv_index: the index did not read back\n", stderr);
        std::exit(1);
    }
    return ms;
}

// The process's peak resident memory so far, and what it holds now, in KiB; 0 where it cannot
// be asked.
long peak_kib()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

long resident_kib()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// `megabytes` of a JSON array of zeros, written in pieces so that the benchmark itself holds
// little of it.
void write_zeros(const QString& path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fputs("bench_archiv_index: cannot write a sample file\n", stderr);
        std::exit(1);
    }
    QByteArray piece;
    for (int i = 0; i < (1 << 19); ++i)
        piece += "0,";
    file.write("[");
    for (int i = 0; i < megabytes; ++i)
        file.write(piece);
    file.write("0]");
}

// A player's index of `copies` copies: Windows paths below Documents, fifty copies a character,
// a description in every name.
QByteArray realistic_index(int copies)
{
    qm::ArchivData data;
    for (int c = 0; c < copies / 50; ++c) {
        const QString name = u"Alrik Mondschein %1"_s.arg(c);
        QList<qm::ArchivEntry>& entries = data.entries_of(name);
        for (int i = 0; i < 50; ++i) {
            const QString stem = name + u" (Chatlog) 2024-05-%1 Raid mit der Gilde"_s.arg(
                                            i % 28 + 1, 2, 10, QChar(u'0'));
            entries.append({qm::archiv_label(stem),
                            u"C:\\Users\\Spielername\\Documents\\Neverwinter Nights 2\\Logs\\"
                            u"_Bearbeitete_Logs\\"_s +
                                name + u" - bearbeitet\\"_s + stem + u".txt"_s});
        }
    }
    return qm::archiv_index_text(u"2024-05-01 20:15", data, qm::OsConventions::windows_rules());
}

void limits()
{
    std::printf("\nfiles at their limits (settings file %lld bytes, archive index %lld bytes)\n",
                qm::CONFIG_MAX_BYTES, qm::ARCHIV_INDEX_MAX_BYTES);
    QTemporaryDir dir;
    const QString settings = dir.filePath(u"quillmoor_config.json"_s);
    const QString zeros = dir.filePath(u"zeros.json"_s);
    write_zeros(settings, 100);
    write_zeros(zeros, 100);
    // The refusals come first, while the peak is still low: it only ever grows.
    const auto refusal = [](const char* what, auto read) {
        const long before = peak_kib();
        QElapsedTimer timer;
        timer.start();
        const bool readable = read();
        std::printf("  %-40s %s in %7.2f ms, peak memory +%ld KiB\n", what,
                    readable ? "read" : "refused", double(timer.nsecsElapsed()) / 1e6,
                    peak_kib() - before);
    };
    refusal("settings file of 100 MB of zeros",
            [&] { return !qm::load_config(settings).members.empty(); });
    refusal("archive index of 100 MB of zeros",
            [&] { return qm::load_archiv_index(zeros).has_value(); });

    const QByteArray bytes = realistic_index(100000);
    const long before = resident_kib();
    QElapsedTimer timer;
    timer.start();
    const std::optional<qm::ArchivIndex> index = qm::parse_archiv_index(bytes);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!index || index->data.entry_count() != 100000) {
        std::fputs("bench_archiv_index: the realistic index did not read back\n", stderr);
        std::exit(1);
    }
    std::printf("  archive index of 100,000 copies, %lld bytes: read in %.0f ms, holding "
                "%ld KiB\n",
                qlonglong(bytes.size()), ms, resident_kib() - before);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int n = args.size() > 1 ? args[1].toInt() : 60000;
    std::printf("archive index reader (characters, ms, us per character)\n");
    for (const int count : {n, 2 * n}) {
        const QByteArray bytes = index_bytes(count);
        double best = 1e300;
        for (int run = 0; run < 3; ++run)
            best = std::min(best, parse_ms(bytes, count));
        std::printf("%10d %10.1f %10.3f\n", count, best, best * 1000.0 / count);
    }
    limits();
    return 0;
}
