// bench_export: how fast the export writes the cleaned copies of the logs with hits, and where
// the time goes: reading and parsing the logs, rendering the two copies, and writing them.
//
//   bench_export [--repeat N] [--all] LOG_FOLDER [TERM [MODE]]   (defaults: Brom, Charakter)
//
// The logs are those with hits of TERM, as the main window exports them, or every chat log
// with --all. The copies go into a fresh temporary folder on each run (beside the system's
// temporary files), so every file is created as on a first export; the log folder itself is
// left alone. Each figure is the fastest of N runs (default 3).

#include "archive/export.h"
#include "archive/filewrite.h"
#include "logs/chatline.h"
#include "logs/logindex.h"
#include "logs/spam.h"
#include "search/scanengine.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

template <typename F>
double best_seconds(int repeat, F pass)
{
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer clock;
        clock.start();
        pass();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
    }
    return best;
}

qint64 bytes_below(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

void row(const char* what, qsizetype logs, qint64 bytes, double seconds, qint64 written = -1)
{
    std::printf("  %-40s %7.3f s %8.1f logs/s %8.1f MB/s", what, seconds, logs / seconds,
                double(bytes) / 1e6 / seconds);
    if (written >= 0)
        std::printf("   (%.1f MB written)", double(written) / 1e6);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const OsConventions os = OsConventions::host();
    QStringList args = app.arguments().mid(1);
    int repeat = 3;
    bool all = false;
    while (!args.isEmpty() && args[0].startsWith(u"--")) {
        if (args[0] == u"--repeat" && args.size() > 1) {
            repeat = std::max(1, args[1].toInt());
            args = args.mid(2);
        } else if (args[0] == u"--all") {
            all = true;
            args = args.mid(1);
        } else {
            break;
        }
    }
    const QString mode_text = args.value(2, u"Charakter"_s);
    const std::optional<SearchMode> mode = search_mode_from(mode_text);
    if (args.isEmpty() || args[0].startsWith(u"--") || !mode) {
        std::fputs("usage: bench_export [--repeat N] [--all] LOG_FOLDER [TERM [MODE]]\n", stderr);
        return 2;
    }
    const QString folder = args[0];
    const QString term = args.value(1, u"Brom"_s);

    const LogIndex index = build_log_index(folder, os);
    // Exported as they stand, as logs that no search read.
    ExportLogs logs;
    if (all) {
        for (const LogEntry& e : index.entries)
            logs.append({e, {}});
    } else {
        for (const HitGroup& g : scan_entries(index.entries, term, *mode, os).hits)
            logs.append({g.entry, {}});
    }
    if (logs.isEmpty()) {
        std::fputs("bench_export: no logs to export\n", stderr);
        return 1;
    }
    qint64 bytes = 0;
    for (const ExportLog& g : std::as_const(logs))
        bytes += QFileInfo(g.entry.path).size();
    if (all)
        std::printf("bench_export: every chat log, %lld logs, %.1f MB, best of %d\n",
                    qlonglong(logs.size()), double(bytes) / 1e6, repeat);
    else
        std::printf("bench_export: %lld logs with hits of \"%s\" (%s), %.1f MB, best of %d\n",
                    qlonglong(logs.size()), qPrintable(term), qPrintable(mode_text),
                    double(bytes) / 1e6, repeat);

    // Warm the page cache, so that the figures compare work, not the disk.
    for (const ExportLog& g : std::as_const(logs))
        read_parsed_lines(g.entry.path);

    row("read + parse", logs.size(), bytes, best_seconds(repeat, [&] {
            for (const ExportLog& g : std::as_const(logs))
                read_parsed_lines(g.entry.path);
        }));
    row("read + parse + spam", logs.size(), bytes, best_seconds(repeat, [&] {
            for (const ExportLog& g : std::as_const(logs)) {
                const ParsedLog log = read_parsed_lines(g.entry.path);
                detect_dialog_spam(log, g.entry.path);
            }
        }));
    qint64 rendered = 0;
    const double render_seconds = best_seconds(repeat, [&] {
        rendered = 0;
        for (const ExportLog& g : std::as_const(logs)) {
            const ParsedLog log = read_parsed_lines(g.entry.path);
            const ExportCopies c =
                render_export_copies(log, detect_dialog_spam(log, g.entry.path), os);
            rendered += c.text.size() + c.html.size();
        }
    });
    row("read + parse + spam + render", logs.size(), bytes, render_seconds, rendered);

    // Writing alone, of copies rendered before: the project's writer, and for comparison plain
    // writes that never wait for the disk.
    QList<ExportCopies> copies;
    for (const ExportLog& g : std::as_const(logs)) {
        const ParsedLog log = read_parsed_lines(g.entry.path);
        copies.append(render_export_copies(log, detect_dialog_spam(log, g.entry.path), os));
    }
    row("write only, write_whole_file", logs.size(), bytes, best_seconds(repeat, [&] {
            QTemporaryDir out;
            for (qsizetype i = 0; i < copies.size(); ++i) {
                write_whole_file(out.filePath(u"%1.txt"_s.arg(i)), copies[i].text, os);
                write_whole_file(out.filePath(u"%1.html"_s.arg(i)), copies[i].html, os);
            }
        }));
    row("write only, plain QFile (no sync)", logs.size(), bytes, best_seconds(repeat, [&] {
            QTemporaryDir out;
            for (qsizetype i = 0; i < copies.size(); ++i) {
                for (const auto& [ext, data] :
                     {std::pair{u".txt", &copies[i].text}, std::pair{u".html", &copies[i].html}}) {
                    QFile f(out.filePath(QString::number(i) + ext));
                    if (f.open(QIODevice::WriteOnly))
                        f.write(*data);
                }
            }
        }));
    copies.clear();

    for (const bool filter_spam : {true, false}) {
        qint64 written = 0;
        int failures = 0;
        const double seconds = best_seconds(repeat, [&] {
            QTemporaryDir out;
            const ExportResult r = export_logs(logs, out.path(), {}, filter_spam, os);
            failures = int(r.failures.size());
            written = bytes_below(out.path());
        });
        row(filter_spam ? "export_logs, spam filtered" : "export_logs, spam kept", logs.size(),
            bytes, seconds, written);
        if (failures > 0)
            std::printf("  (%d logs failed)\n", failures);
    }
    return 0;
}
