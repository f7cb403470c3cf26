#include "base/allocator.h"

#include <QList>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>

using namespace qm;

namespace {

// Notes on which thread it was taken apart, and after how many of the jobs before it.
struct Witness {
    QMutex* lock;
    QList<int>* order;
    QThread** died_on;
    ~Witness()
    {
        const QMutexLocker locked(lock);
        order->append(-1);
        *died_on = QThread::currentThread();
    }
};

}  // namespace

class TestAllocator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the GUI thread lets go in the background is taken apart on the memory thread, in
    // the order of the requests, and a job queued after it comes after it.
    void releaseInBackground_takesApartOffThisThreadInOrder()
    {
        QMutex lock;
        QList<int> order;
        QThread* died_on = nullptr;
        run_on_memory_thread([&] {
            const QMutexLocker locked(&lock);
            order.append(1);
        });
        auto witness = std::make_shared<Witness>(&lock, &order, &died_on);
        release_in_background(std::exchange(witness, nullptr));
        give_back_free_memory_in_background();
        run_on_memory_thread([&] {
            const QMutexLocker locked(&lock);
            order.append(2);
        });
        QTRY_COMPARE(
            [&] {
                const QMutexLocker locked(&lock);
                return order;
            }(),
            (QList<int>{1, -1, 2}));
        QVERIFY(died_on != nullptr);
        QVERIFY(died_on != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestAllocator)
#include "tst_allocator.moc"
