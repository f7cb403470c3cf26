#include "base/utf8.h"
#include "logs/livelog.h"
#include "logs/logfollower.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

// Another process, as the game is, keeps the chat log open and appends to it with pauses,
// cutting lines anywhere: the follower sees every line, in order, while the file is held.
class TestFollowWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seesEveryLine_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::newRow("this system's rules") << false;
        QTest::newRow("Windows rules") << true;
    }

    void seesEveryLine()
    {
        QFETCH(bool, windows);
        const OsConventions os = windows ? OsConventions::windows_rules() : OsConventions::host();
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"Schreiber"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString chat = folder + u"/Schreiber (Chatlog) 2024-03-15.log"_s;

        LogFollower follower({folder}, os);
        LiveLog live;
        connect(&follower, &LogFollower::stepped, this,
                [&](const FollowStep& step) { live.take(step); });
        follower.start(50);

        constexpr int LINES = 40;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationDirPath() + u"/" QM_LOGWRITER ""_s,
                     {QDir::toNativeSeparators(chat), QString::number(LINES), u"15"_s});
        QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine() || writer.waitForReadyRead(10), 30000);
        QCOMPARE(writer.readLine().trimmed(), "written"_ba);

        // The writer still holds the file.
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), LINES, 10000);
        QCOMPARE(writer.state(), QProcess::Running);
        for (int i = 0; i < LINES; ++i)
            QCOMPARE(to_qstring(live.lines()[i].message), u"Zeile %1"_s.arg(i));

        writer.write("\n");
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitCode(), 0);
        // Closing the file adds nothing.
        QTest::qWait(200);
        QCOMPARE(live.lines().size(), LINES);
    }
};

QTEST_GUILESS_MAIN(TestFollowWriter)
#include "tst_followwriter.moc"
