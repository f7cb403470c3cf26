/*
 * Runs a ScanWorker thread over two small chat logs on disk and checks what its done signal
 * delivers. Each test writes the logs, builds the entries from them, attaches its spies and only
 * then starts the thread. It waits for finished before it counts done, so a missing report fails
 * at the count and not in a wait.
 */
#include "logs/logindex.h"
#include "search/scanworker.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using namespace qm::test;

namespace {

// Two characters, each with one chat log; only Cora's mentions Brom.
LogEntries two_logs(const QTemporaryDir& dir)
{
    write_file(dir.filePath(u"Aldric/Aldric (Chatlog) 2024-01-01.log"_s),
               "[20:00] [a] Aldric: [Talk] hello\n[20:01] [a] Aldric: [Talk] again\n");
    write_file(dir.filePath(u"Cora/Cora (Chatlog) 2024-01-02.log"_s),
               "[21:00] [c] Cora: [Talk] hi\n[21:01] [b] Brom: [Talk] ho\n"
               "[21:02] [x] Herold: [Dialog] Kauft Brot!\n");
    return build_log_index(dir.path(), OsConventions::host()).entries;
}

}  // namespace

class TestScanWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void done_carries_the_scan_result()
    {
        QTemporaryDir dir;
        const LogEntries entries = two_logs(dir);
        QCOMPARE(entries.size(), 2);

        ScanWorker worker(entries, u"brom"_s, SearchMode::All, OsConventions::host());
        // Both spies must exist before start(), or a quick scan could emit its signals unrecorded.
        QSignalSpy done(&worker, &ScanWorker::done);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        // The thread may end before the wait begins.
        QVERIFY(!finished.isEmpty() || finished.wait(10000));
        QCOMPARE(done.size(), 1);

        const auto hits = done.first().at(0).value<HitGroups>();
        const auto files = done.first().at(1).value<LogEntries>();
        QCOMPARE(files, LogEntries{entries[1]});
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].entry, entries[1]);
        QCOMPARE(hits[0].hit_indices.to_list(), QList<qint32>{1});
        QCOMPARE(hits[0].show_indices.to_list(), (QList<qint32>{0, 1, 2}));
        QVERIFY(hits[0].spam_indices.contains(2));
    }

    // A scan that a newer one replaced stops and reports nothing.
    void cancelled_worker_stays_silent()
    {
        QTemporaryDir dir;
        ScanWorker worker(two_logs(dir), u"brom"_s, SearchMode::All, OsConventions::host());
        QSignalSpy done(&worker, &ScanWorker::done);
        QSignalSpy finished(&worker, &QThread::finished);
        // Set before start(), so the outcome does not depend on how far the scan has come.
        worker.control.cancelled = true;
        worker.start();
        // The thread may end before the wait begins.
        QVERIFY(!finished.isEmpty() || finished.wait(10000));
        // Runs events still pending for this thread, so that a late done would be counted below.
        QCoreApplication::processEvents();
        QCOMPARE(done.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestScanWorker)
#include "tst_scanworker.moc"
