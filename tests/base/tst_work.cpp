#include "base/work.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

using namespace Qt::StringLiterals;
using namespace qm;

Q_DECLARE_METATYPE(qm::WorkRunner::Place)

namespace {

// A job that waits until it is let go or cancelled, then returns `value`; it notes whether it
// ran to its end.
struct Gate {
    QSemaphore go;
    std::atomic_bool ended{false};
};

auto gated_job(std::shared_ptr<Gate> gate, int value)
{
    return [gate, value](WorkProgress& p) {
        while (!p.stopped() && !gate->go.tryAcquire(1, 5)) {
        }
        gate->ended = true;
        return value;
    };
}

// Every job the runner started has reached it again: a result it would wrongly take has been
// taken by now.
bool settled(const WorkRunner* runner)
{
    return runner->findChildren<QFutureWatcherBase*>().isEmpty();
}

void add_places()
{
    QTest::addColumn<WorkRunner::Place>("place");
    QTest::newRow("pool") << WorkRunner::Place::Pool;
    QTest::newRow("own thread") << WorkRunner::Place::OwnThread;
}

}  // namespace

class TestWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { wait_for_view_jobs(); }

    void latestRequest_wins_data() { add_places(); }
    // The older job ends after the newer one, and its result still never arrives.
    void latestRequest_wins()
    {
        QFETCH(WorkRunner::Place, place);
        QObject owner;
        auto* runner = new WorkRunner(&owner, place);
        auto older = std::make_shared<Gate>();
        auto newer = std::make_shared<Gate>();
        QList<int> taken;
        QList<bool> on_owner_thread;
        const auto take = [&](int v) {
            taken.append(v);
            on_owner_thread.append(QThread::currentThread() == owner.thread());
        };
        // The older job ignores its cancel until it is let go, as a job between two steps does.
        runner->start(
            [older](WorkProgress&) {
                older->go.acquire();
                older->ended = true;
                return 1;
            },
            take);
        runner->start(gated_job(newer, 2), take);
        newer->go.release();
        QTRY_COMPARE(taken, QList<int>{2});
        older->go.release();
        QTRY_VERIFY(older->ended && settled(runner));
        QCOMPARE(taken, QList<int>{2});
        QCOMPARE(on_owner_thread, QList<bool>{true});
        QVERIFY(!runner->running());
    }

    void cancel_dropsTheResult_data() { add_places(); }
    void cancel_dropsTheResult()
    {
        QFETCH(WorkRunner::Place, place);
        QObject owner;
        auto* runner = new WorkRunner(&owner, place);
        auto gate = std::make_shared<Gate>();
        bool taken = false;
        runner->start(gated_job(gate, 1), [&](int) { taken = true; });
        QVERIFY(runner->running());
        runner->cancel();
        QVERIFY(!runner->running());
        // Never let go: only the cancel can end the job.
        QTRY_VERIFY(gate->ended && settled(runner));
        QVERIFY(!taken);
    }

    // A job asked to stop early still hands over what it has.
    void stopEarly_keepsThePartialResult()
    {
        QObject owner;
        auto* runner = new WorkRunner(&owner, WorkRunner::Place::OwnThread);
        std::optional<int> taken;
        runner->start(
            [](WorkProgress& p) {
                while (!p.stopped())
                    QThread::msleep(1);
                return -1;
            },
            [&](int v) { taken = v; });
        runner->stop_early();
        QTRY_VERIFY(taken.has_value());
        QCOMPARE(*taken, -1);
    }

    // Progress comes on the owner's thread, a few reports for many steps, the last showing all.
    void progress_isBatched()
    {
        constexpr qsizetype STEPS = 20000;
        QObject owner;
        auto* runner = new WorkRunner(&owner, WorkRunner::Place::Pool, 20);
        auto gate = std::make_shared<Gate>();
        QList<qsizetype> reports;
        bool all_on_owner_thread = true;
        connect(runner, &WorkRunner::progressed, &owner, [&](qsizetype done, qsizetype total) {
            QCOMPARE(total, STEPS);
            reports.append(done);
            all_on_owner_thread &= QThread::currentThread() == owner.thread();
        });
        bool taken = false;
        runner->start(
            [gate](WorkProgress& p) {
                p.total = STEPS;
                for (qsizetype i = 0; i < STEPS; ++i)
                    p.step();
                gate->go.acquire();
                return 0;
            },
            [&](int) { taken = true; });
        QTRY_VERIFY(!reports.isEmpty() && reports.last() == STEPS);
        gate->go.release();
        QTRY_VERIFY(taken);
        QVERIFY(all_on_owner_thread);
        QVERIFY2(reports.size() < 100, qPrintable(QString::number(reports.size())));
        QVERIFY(std::is_sorted(reports.cbegin(), reports.cend()));
    }

    // `starting` comes before the job runs, so a hook set there sees every step.
    void starting_precedesTheJob()
    {
        QObject owner;
        auto* runner = new WorkRunner(&owner, WorkRunner::Place::OwnThread);
        auto seen = std::make_shared<std::atomic<qsizetype>>(0);
        connect(
            runner, &WorkRunner::starting, &owner,
            [seen](WorkProgress* p) {
                p->on_step = [seen](qsizetype n) {
                    *seen = n;
                };
            },
            Qt::DirectConnection);
        bool taken = false;
        runner->start(
            [](WorkProgress& p) {
                p.step();
                return 0;
            },
            [&](int) { taken = true; });
        QTRY_VERIFY(taken);
        QCOMPARE(seen->load(), qsizetype(1));
    }

    void ownerGone_whileAJobRuns_data() { add_places(); }
    // The owner may go at any time: nothing is delivered, nothing is warned about, and an
    // own-thread job has ended by the time the owner is gone.
    void ownerGone_whileAJobRuns()
    {
        QFETCH(WorkRunner::Place, place);
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        auto gate = std::make_shared<Gate>();
        auto taken = std::make_shared<bool>(false);
        {
            auto owner = std::make_unique<QObject>();
            auto* runner = new WorkRunner(owner.get(), place);
            runner->start(gated_job(gate, 1), [taken](int) { *taken = true; });
            QTest::qWait(20);
        }
        if (place == WorkRunner::Place::OwnThread)
            QVERIFY(gate->ended);
        QTRY_VERIFY(gate->ended);
        QCoreApplication::processEvents();
        QVERIFY(!*taken);
    }

    void place_data()
    {
        QTest::addColumn<WorkRunner::Place>("place");
        QTest::addColumn<bool>("runs_while_pool_is_busy");
        QTest::newRow("pool") << WorkRunner::Place::Pool << false;
        QTest::newRow("own thread") << WorkRunner::Place::OwnThread << true;
    }
    // An own-thread job does not wait behind the views' pool; a pool job does.
    void place()
    {
        QFETCH(WorkRunner::Place, place);
        QFETCH(bool, runs_while_pool_is_busy);
        QSemaphore busy_go;
        std::atomic_bool busy_held{true};
        QList<QFuture<void>> busy;
        for (int i = 0; i < view_pool().maxThreadCount(); ++i)
            busy.append(QtConcurrent::run(&view_pool(), [&busy_go] { busy_go.acquire(); }));
        const auto let_busy_go = [&] {
            busy_held = false;
            busy_go.release(int(busy.size()));
        };

        QObject owner;
        auto* runner = new WorkRunner(&owner, place);
        std::optional<bool> ran_while_busy;
        runner->start([&busy_held](WorkProgress&) { return busy_held.load(); },
                      [&](bool held) { ran_while_busy = held; });
        // A pool job queues behind the busy ones; an own-thread job must get through alone.
        if (!runs_while_pool_is_busy)
            let_busy_go();
        QTRY_VERIFY(ran_while_busy.has_value());
        QCOMPARE(*ran_while_busy, runs_while_pool_is_busy);
        if (runs_while_pool_is_busy)
            let_busy_go();
        for (QFuture<void>& f : busy)
            f.waitForFinished();
    }

    // Every item runs once, and a cancel stops handing items out.
    void parallelFor_coversEachItemOnce()
    {
        constexpr qsizetype N = 5000;
        std::vector<std::atomic<int>> hits(N);
        parallel_for(N, nullptr, [&](qsizetype i) { ++hits[size_t(i)]; });
        for (qsizetype i = 0; i < N; ++i)
            QCOMPARE(hits[size_t(i)].load(), 1);

        WorkProgress progress;
        std::atomic<qsizetype> ran{0};
        parallel_for(N, &progress, [&](qsizetype) {
            if (++ran == 10)
                progress.cancelled = true;
        });
        QVERIFY(ran < N);
    }
};

QTEST_GUILESS_MAIN(TestWork)
#include "tst_work.moc"
