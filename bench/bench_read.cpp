// bench_read: how fast chat logs are read and parsed, beside the time of merely reading the
// same bytes, and how much memory the parsed logs hold relative to the files.
//
//   bench_read [--repeat N] LOG_FOLDER

#include "logs/chatline.h"
#include "logs/logindex.h"
#include "logs/translations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// One timed run and what it counted. A pass fills just the counts it is about and leaves the
// others at 0, while best_of() sets the time. The time starts at the largest double so that the
// first finished run beats the empty starting value.
struct Pass {
    double seconds = std::numeric_limits<double>::max();
    qint64 bytes = 0;
    qint64 lines = 0;
    qint64 memory = 0;
};

// Decimal megabytes, so 50,000,000 bytes in 0.25 s give 200. A time of zero yields 0 instead of a
// division by zero.
double mb_per_s(qint64 bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / 1e6 / seconds : 0;
}

// Runs `pass` `repeat` times and keeps the fastest run.
template <typename F>
Pass best_of(int repeat, F pass)
{
    // The counts stay with the time they were measured in, because the whole Pass is replaced, not
    // just its seconds. `repeat` has to be at least 1, or the starting value with its huge time
    // comes back; main() clamps the option for this.
    Pass best;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer clock;
        clock.start();
        Pass p = pass();
        p.seconds = double(clock.nsecsElapsed()) / 1e9;
        if (p.seconds < best.seconds)
            best = p;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 3;
    // The option is recognised only ahead of the folder. A count that is not a number converts to
    // 0 and is raised to 1.
    if (args.size() >= 2 && args[0] == u"--repeat") {
        repeat = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fputs("usage: bench_read [--repeat N] LOG_FOLDER\n", stderr);
        return 2;
    }
    const qm::LogIndex index = qm::build_log_index(args[0], qm::OsConventions::host());
    if (!index.listed || index.entries.isEmpty()) {
        std::fprintf(stderr, "bench_read: no chat logs in %s\n", qPrintable(args[0]));
        return 1;
    }
    // Sizes as the file system reports them, summed outside the timed passes. They later stand for
    // the bytes of the passes that get parsed lines back and never see the raw bytes.
    qint64 total = 0;
    for (const qm::LogEntry& e : index.entries)
        total += QFileInfo(e.path).size();
    std::printf("%lld chat logs, %.1f MB, best of %d runs\n", qlonglong(index.entries.size()),
                double(total) / 1e6, repeat);

    // Once through everything first, so every pass reads from the page cache.
    QByteArray buffer;
    for (const qm::LogEntry& e : index.entries)
        qm::read_file_bytes(e.path, buffer);

    // The baseline for the parsing figures. The one buffer is captured by reference and reused
    // from file to file, and a file counts only if its read reports that it holds bytes.
    const Pass read = best_of(repeat, [&] {
        Pass p;
        for (const qm::LogEntry& e : index.entries)
            if (qm::holds_bytes(qm::read_file_bytes(e.path, buffer)))
                p.bytes += buffer.size();
        return p;
    });
    // Parsing alone, on bytes already in memory: the files are read once up front.
    QList<QByteArray> contents;
    // A new array per file, since the list has to keep the bytes of each one until the parsing
    // pass is over.
    for (const qm::LogEntry& e : index.entries) {
        QByteArray b;
        qm::read_file_bytes(e.path, b);
        contents.append(b);
    }
    const Pass parsed_in_memory = best_of(repeat, [&] {
        Pass p;
        for (const QByteArray& b : std::as_const(contents)) {
            // The parsed log dies at the end of each turn, so freeing it is part of the measured
            // time.
            const qm::ParsedLog log = qm::parse_chat_log(b);
            p.bytes += b.size();
            p.lines += log.size();
        }
        return p;
    });
    // Lets go of the raw file contents before the next passes allocate their own memory.
    contents.clear();
    const Pass parsed = best_of(repeat, [&] {
        Pass p;
        for (const qm::LogEntry& e : index.entries) {
            const qm::ParsedLog log = qm::read_parsed_lines(e.path);
            p.lines += log.size();
            // A sum over logs that live one after another, not a peak.
            p.memory += log.memory_bytes();
        }
        p.bytes = total;
        return p;
    });
    // A broad search keeps every parsed log: all of them alive at once, in fresh memory.
    QList<qm::ParsedLog> kept;
    // Reserved before the clock starts, so growing the list is not timed.
    kept.reserve(index.entries.size());
    QElapsedTimer clock;
    clock.start();
    for (const qm::LogEntry& e : index.entries)
        kept.append(qm::read_parsed_lines(e.path));
    // Taken before the list is cleared: unlike the pass above, this time leaves out freeing the
    // logs.
    const double kept_seconds = double(clock.nsecsElapsed()) / 1e9;
    kept.clear();

    // Timed once, whatever the repeat count. `lines` carries the number of translation keys here,
    // and no bytes are counted.
    const Pass translations = best_of(1, [&] {
        Pass p;
        for (const qm::LogEntry& e : index.entries)
            p.lines += qm::load_combat_translations(e.path, qm::OsConventions::host()).size();
        return p;
    });

    std::printf("read only (read_file_bytes, reused buffer): %8.3f s %9.1f MB/s\n", read.seconds,
                mb_per_s(read.bytes, read.seconds));
    std::printf("parse only (parse_chat_log, bytes in memory): %6.3f s %9.1f MB/s\n",
                parsed_in_memory.seconds,
                mb_per_s(parsed_in_memory.bytes, parsed_in_memory.seconds));
    std::printf("read_parsed_lines:                          %8.3f s %9.1f MB/s\n", parsed.seconds,
                mb_per_s(parsed.bytes, parsed.seconds));
    std::printf("read_parsed_lines, all results kept:        %8.3f s %9.1f MB/s\n", kept_seconds,
                mb_per_s(total, kept_seconds));
    std::printf("chat lines: %lld, parsed memory: %.1f MB = %.3f x file size\n",
                qlonglong(parsed.lines), double(parsed.memory) / 1e6,
                double(parsed.memory) / double(total));
    std::printf("load_combat_translations for every chat log: %.3f s (%lld keys)\n",
                translations.seconds, qlonglong(translations.lines));
    return 0;
}
