// quillmoor-scan: searches a log folder from the command line exactly as the main window does,
// so the path from files to results can be checked and timed without a window.

#include "archive/export.h"
#include "base/allocator.h"
#include "base/charclass.h"
#include "base/work.h"
#include "display/resultsrender.h"
#include "logs/dayspan.h"
#include "logs/logfilename.h"
#include "logs/logindex.h"
#include "search/scanengine.h"
#include "search/searchsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char USAGE[] =
    "usage: quillmoor-scan [--mode Charakter|Text|Alles] [--files] [--html] [--show-spam]\n"
    "                      [--stats] [--history N] [--export [--description TEXT] [--keep-spam]]\n"
    "                      [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "                      LOG_FOLDER TERM\n";

// Bytes are written by count and not as a C string, so a zero byte inside would not cut the output
// short. Results go to stdout through here while messages and statistics go to stderr, so either
// can be redirected without the other.
void write_out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// A figure of /proc/self/status in KiB ("VmHWM:" the peak resident memory, "VmRSS:" the
// current one), where the system tells it.
long status_kib(const QByteArray& key)
{
    // Where this file does not exist, opening fails and the figure is reported as -1, so a
    // statistics line can still be printed.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The key has to include its colon, since what follows it is taken as the number. For "VmHWM:
    // 5120 kB" cutting the key and trimming leaves "5120 kB", and the part before the blank gives
    // 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The conventions of the system it runs on, as the window's.
    const qm::OsConventions os = qm::OsConventions::host();
    qm::SearchMode mode = qm::SearchMode::Character;
    bool files = false, html = false, show_spam = false, stats = false;
    bool export_copies = false, keep_spam = false, described = false;
    int history = 0;
    QString description;
    qm::DaySpan span;
    QStringList positional;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--mode" && i + 1 < args.size()) {
            const std::optional<qm::SearchMode> named = qm::search_mode_from(args[++i]);
            if (!named) {
                std::fprintf(stderr, "quillmoor-scan: unknown mode %s\n%s", qPrintable(args[i]),
                             USAGE);
                return 2;
            }
            mode = *named;
        } else if (a == u"--files")
            files = true;
        else if (a == u"--html")
            html = true;
        else if (a == u"--show-spam")
            show_spam = true;
        else if (a == u"--stats")
            stats = true;
        else if (a == u"--history" && i + 1 < args.size())
            history = args[++i].toInt();
        else if (a == u"--export")
            export_copies = true;
        else if (a == u"--description" && i + 1 < args.size()) {
            description = args[++i];
            described = true;
        } else if (a == u"--keep-spam")
            keep_spam = true;
        else if ((a == u"--from" || a == u"--to") && i + 1 < args.size()) {
            const QDate day = qm::log_name_day(args[++i]);
            if (!day.isValid()) {
                std::fprintf(stderr, "quillmoor-scan: %s is no day YYYY-MM-DD\n%s",
                             qPrintable(args[i]), USAGE);
                return 2;
            }
            (a == u"--from" ? span.first : span.last) = day;
        } else if (a.startsWith(u"--"))
            return std::fputs(USAGE, stderr), 2;
        else
            positional << a;
    }
    if (positional.size() != 2 || ((described || keep_spam) && !export_copies))
        return std::fputs(USAGE, stderr), 2;
    const QString term = qm::trimmed(positional[1]);
    if (term.isEmpty()) {
        std::fputs("quillmoor-scan: the search term is empty\n", stderr);
        return 2;
    }

    // As the window does at its start.
    qm::start_scan_threads();
    QElapsedTimer clock;
    clock.start();
    const qm::LogIndex index = qm::build_log_index(positional[0], os);
    if (!index.listed) {
        std::fprintf(stderr, "quillmoor-scan: cannot list the log folder %s\n",
                     qPrintable(positional[0]));
        return 2;
    }
    const qint64 index_ms = clock.elapsed();
    // As the window's search: a span that leaves no log scans nothing and says so.
    const qm::LogEntries pool = qm::narrowed(index.entries, span);
    if (pool.isEmpty() && !span.all_days()) {
        write_out("Keine Dateien im Zeitraum.\n");
        return 0;
    }
    const qm::ScanResult result = qm::scan_entries(pool, term, mode, os);
    const qint64 scan_ms = clock.elapsed() - index_ms;

    // As the window's history does: more steps of the same search kept alive, each with what
    // its view read of the logs once, to see what a history of broad results holds.
    QList<qm::HitGroups> kept;
    QList<std::optional<qm::ResultShape>> kept_shapes;
    for (int k = 1; k < history; ++k) {
        kept.append(qm::scan_entries(pool, term, mode, os).hits);
        kept_shapes.append(qm::shape_of(kept.constLast()));
        qm::give_back_free_memory();
    }

    if (html) {
        write_out(qm::render_hits_html(result.hits, !show_spam, os).toUtf8());
    } else {
        if (files)
            for (const qm::HitGroup& group : result.hits)
                write_out(group.entry.path.toUtf8() + '\t' +
                          QByteArray::number(group.hit_indices.size()) + '\n');
        write_out(
            qm::hits_status(qm::hit_count(result.hits), result.hits.size(), result.too_large.size())
                .toUtf8() +
            '\n');
    }
    int status = 0;
    if (export_copies) {
        const qm::ExportResult exported =
            qm::export_logs(qm::logs_to_export(result.hits), positional[0],
                            qm::trimmed(description), !keep_spam, os);
        write_out(u"%1 Datei(en) exportiert.\n"_s.arg(exported.written).toUtf8());
        for (const qm::ExportFailure& failure : exported.failures)
            std::fprintf(stderr, "quillmoor-scan: %s: %s\n", qPrintable(failure.log_path),
                         qPrintable(failure.reason));
        if (!exported.failures.isEmpty())
            status = 1;
    }
    if (stats) {
        qint64 hit_bytes = 0, held = 0;
        for (const qm::HitGroup& group : result.hits) {
            hit_bytes += QFileInfo(group.entry.path).size();
            // The line numbers and the speakers of the shown lines.
            held += (group.show_indices.run_count() + group.hit_indices.run_count()) *
                        qint64(sizeof(qm::LineRuns::Run)) +
                    group.shown_speaker.held_bytes();
        }
        std::fprintf(stderr,
                     "stats: files=%lld index_ms=%lld scan_ms=%lld hit_files=%lld hit_bytes=%lld "
                     "held_bytes=%lld peak_rss_kib=%ld rss_kib=%ld\n",
                     qlonglong(pool.size()), qlonglong(index_ms), qlonglong(scan_ms),
                     qlonglong(result.hits.size()), qlonglong(hit_bytes), qlonglong(held),
                     status_kib("VmHWM:"), status_kib("VmRSS:"));
    }
    // The result's memory goes with the process: freeing a broad result's many small blocks
    // one by one would only lengthen the run, as the window lets a result go on its memory
    // thread, after the result is shown.
    std::fflush(stdout);
    std::_Exit(status);
}
