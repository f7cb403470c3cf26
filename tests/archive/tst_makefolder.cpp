// make_folder when several export workers make the same folders at once: every one of them must
// find its folder made, however their steps interleave. The interleavings are forced step by step
// through make_folder's seam, and then left to the scheduler with many workers and rounds.

#include "archive/filewrite.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QWaitCondition>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace qm {

class TestMakeFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelMadeMeanwhile_data();
    void levelMadeMeanwhile();
    void manyWorkersAtOnce_allSucceed_data();
    void manyWorkersAtOnce_allSucceed();
};

namespace {

constexpr int EVERY_LEVEL = -1;

// Lets a number of threads start each round together. Not std::barrier: where the system
// offers no futex (Windows with this compiler's library), its wait can miss the last wake-up
// and never return, which hung this test under Wine.
class StartLine {
public:
    explicit StartLine(int count)
        : m_count(count)
    {}

    void arrive_and_wait()
    {
        QMutexLocker lock(&m_mutex);
        const quint64 round = m_round;
        if (++m_arrived == m_count) {
            m_arrived = 0;
            ++m_round;
            m_all_here.wakeAll();
            return;
        }
        while (round == m_round)
            m_all_here.wait(&m_mutex);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_all_here;
    const int m_count;
    int m_arrived = 0;
    quint64 m_round = 0;
};

}  // namespace

void TestMakeFolder::levelMadeMeanwhile_data()
{
    // Between make_folder's look at the disk and its mkdir of a missing level, another worker
    // puts a folder or a file at that level (0 is the first missing level, 3 the folder asked
    // for). A folder is fine; a file is named in the failure.
    QTest::addColumn<bool>("file");
    QTest::addColumn<int>("level");
    QTest::newRow("folder at the first level") << false << 0;
    QTest::newRow("folder at a middle level") << false << 2;
    QTest::newRow("folder at the folder asked for") << false << 3;
    QTest::newRow("folder at every level") << false << EVERY_LEVEL;
    QTest::newRow("file at a middle level") << true << 1;
    QTest::newRow("file at the folder asked for") << true << 3;
}

void TestMakeFolder::levelMadeMeanwhile()
{
    QFETCH(bool, file);
    QFETCH(int, level);
    const OsConventions os = OsConventions::host();
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QStringList levels = {
        tmp.filePath(u"Logs"_s),
        tmp.filePath(u"Logs/_Bearbeitete_Logs"_s),
        tmp.filePath(u"Logs/_Bearbeitete_Logs/Konto"_s),
        tmp.filePath(u"Logs/_Bearbeitete_Logs/Konto/2024"_s),
    };
    const QString path = levels.back();

    QStringList asked;
    const auto make_level = [&](const QString& p) {
        const int step = int(asked.size());
        asked += p;
        if (level == EVERY_LEVEL || level == step) {
            if (file)
                test::write_file(p, "the other worker's file");
            else
                QDir().mkdir(p);
        }
        return QDir().mkdir(p);
    };
    const auto why = make_folder(path, os, make_level);

    if (!file) {
        QVERIFY2(!why, qPrintable(why.value_or(QString())));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(asked, levels);
        return;
    }
    // The steps end at the file.
    QCOMPARE(asked, levels.first(level + 1));
    QVERIFY2(why, "a file at a level was taken for a folder");
    const QString expected =
        level == 3 ? u"Der Ordner „%1“ kann nicht angelegt werden: an seiner Stelle steht eine "
                     u"Datei."_s.arg(display_path(path, os))
                   : u"Der Ordner „%1“ kann nicht angelegt werden: „%2“ ist kein Ordner."_s.arg(
                         display_path(path, os), display_path(levels[level], os));
    QCOMPARE(*why, expected);
}

void TestMakeFolder::manyWorkersAtOnce_allSucceed_data()
{
    QTest::addColumn<bool>("same_folder");
    // Every worker makes the same deep folder, as two logs of one account do.
    QTest::newRow("same folder") << true;
    // Each makes its own folder below the same missing parents, as logs of several accounts do.
    QTest::newRow("sibling folders") << false;
}

void TestMakeFolder::manyWorkersAtOnce_allSucceed()
{
    QFETCH(bool, same_folder);
    constexpr int WORKERS = 6;
    constexpr int ROUNDS = 60;
    const OsConventions os = OsConventions::host();

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QMutex mutex;
    QStringList failures;
    // All workers start each round together, so that their mkdir calls meet.
    StartLine start(WORKERS);
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < ROUNDS; ++round) {
                QString path = tmp.path() + u"/%1/Logs/_Bearbeitete_Logs/Konto/2024"_s.arg(round);
                if (!same_folder)
                    path += u"/Held %1"_s.arg(w);
                start.arrive_and_wait();
                const auto why = make_folder(path, os);
                if (why || !QFileInfo(path).isDir()) {
                    const QMutexLocker lock(&mutex);
                    failures += u"round %1, worker %2: %3"_s.arg(round).arg(w).arg(
                        why.value_or(u"reported made, but no folder"_s));
                }
            }
        });
    }
    for (std::thread& t : workers)
        t.join();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

}  // namespace qm

QTEST_GUILESS_MAIN(qm::TestMakeFolder)
#include "tst_makefolder.moc"
