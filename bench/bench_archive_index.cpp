// Times reading an archive index with many characters, at two sizes: the time per character
// stays the same while the reader is linear, and doubles with the size when it is not.
//   bench_archive_index [CHARACTERS]

#include "archive/archivedata.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
        std::fputs("bench_archive_index: the index did not read back\n", stderr);
        std::exit(1);
    }
    return ms;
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
    return 0;
}
