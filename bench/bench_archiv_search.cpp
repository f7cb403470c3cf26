// The archive's search over many copies: the first search, which reads every copy into the
// content cache, and searches repeated on the filled cache, each the median of several runs;
// beside them the time of reading every copy alone; then what the cache holds against the copies'
// bytes, and the growth of the process.
//   bench_archiv_search [--runs N] FOLDER
// Every chat log below FOLDER counts as a copy, under the name of its folder as its character.

#include "archive/archivsearch.h"
#include "base/work.h"
#include "logs/chatline.h"
#include "procstatus.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThreadStorage>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace qm;

using qm::bench::status_kib;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Case {
    SearchMode mode;
    const char* mode_name;
    QString term;
    const char* kind;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    if (args.size() >= 2 && args[0] == u"--runs"_s) {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fputs("usage: bench_archiv_search [--runs N] FOLDER\n", stderr);
        return 2;
    }
    QMap<QString, QList<ArchivEntry>> by_character;
    qint64 copy_bytes = 0;
    qsizetype copies = 0;
    QStringList copies_list;
    QDirIterator it(args[0], {u"*(Chatlog)*"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        by_character[info.dir().dirName()].append({info.completeBaseName(), info.filePath()});
        copy_bytes += info.size();
        copies_list.append(info.filePath());
        ++copies;
    }
    ArchivData archive;
    for (auto c = by_character.cbegin(); c != by_character.cend(); ++c)
        archive.characters.append({c.key(), c.value()});
    std::printf("bench_archiv_search: %lld copies, %.0f MB, in %lld characters; medians of %d\n",
                qlonglong(copies), double(copy_bytes) / 1e6, qlonglong(archive.characters.size()),
                runs);

    const Case cases[] = {
        {SearchMode::Text, "Text", u"zwergenbart"_s, "absent"},
        {SearchMode::Text, "Text", u"drachenhort"_s, "rare"},
        {SearchMode::Character, "Charakter", u"eisenfaust"_s, "broad speaker"},
        {SearchMode::Character, "Charakter", u"silberquell"_s, "in messages only"},
        {SearchMode::All, "Alles", u"silberquell"_s, "broad"},
        {SearchMode::All, "Alles", u"zwergenbart"_s, "absent"},
    };
    const auto time_ms = [&](const Case& c, ContentCache& cache, qsizetype* count) {
        QElapsedTimer timer;
        timer.start();
        const FilterResult result = filter_archiv(archive, c.term, c.mode, cache);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (count)
            *count = result.count;
        return ms;
    };

    // What reading alone costs on this machine: every copy into a reused buffer, on the same
    // threads as the filter.
    QList<double> reading;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        std::atomic<qint64> read_bytes{0};
        parallel_for(copies_list.size(), nullptr, [&](qsizetype i) {
            static QThreadStorage<QByteArray> buffers;
            QByteArray& buffer = buffers.localData();
            if (holds_bytes(read_file_bytes(copies_list[i], buffer)))
                read_bytes += buffer.size();
        });
        reading.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  reading every copy alone: %8.1f ms\n", median(reading));

    // The first search: every copy read into an empty cache.
    QList<double> first;
    qint64 grown_kib = 0;
    for (int r = 0; r < runs; ++r) {
        ContentCache cache;
        const qint64 before = status_kib("VmRSS");
        first.append(time_ms(cases[4], cache, nullptr));
        // Later runs may fill memory that the process kept from the run before.
        if (r == 0)
            grown_kib = status_kib("VmRSS") - before;
    }
    // The process's first run touches memory it never had; later ones may reuse what the
    // cache before them gave back, so both are shown.
    std::printf("  first search (%s %s, every copy read): %8.1f ms (the process's first run "
                "%.1f ms)\n",
                cases[4].mode_name, qPrintable(cases[4].term), median(first), first.front());

    ContentCache cache;
    time_ms(cases[0], cache, nullptr);
    std::printf("  repeated searches on the filled cache:\n");
    for (const Case& c : cases) {
        QList<double> times;
        qsizetype count = 0;
        for (int r = 0; r < runs; ++r)
            times.append(time_ms(c, cache, &count));
        std::printf("    %-10s %-12s %-17s %8.1f ms %7lld copies\n", c.mode_name,
                    qPrintable(c.term), c.kind, median(times), qlonglong(count));
    }
    std::printf("  content cache: %.0f MB for %.0f MB of copies (%.3fx); the process grew by %.0f "
                "MiB in its first run of the first search (%.3fx)\n",
                double(cache.content_bytes()) / 1e6, double(copy_bytes) / 1e6,
                copy_bytes ? double(cache.content_bytes()) / double(copy_bytes) : 0.0,
                double(grown_kib) / 1024,
                copy_bytes ? double(grown_kib) * 1024 / double(copy_bytes) : 0.0);
    return 0;
}
