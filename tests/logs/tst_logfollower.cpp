#include "logs/logfollower.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

using Kind = TailStep::Kind;

void append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Sets the time a file was last written, so which log is the newest does not hang on the
// clock's resolution.
void touch_at(const QString& path, const QDateTime& time)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// All that the follower reported, in order, until `done` holds.
struct Reports {
    QList<FollowStep> steps;

    explicit Reports(LogFollower& follower)
    {
        QObject::connect(&follower, &LogFollower::stepped,
                         [this](const FollowStep& s) { steps.append(s); });
    }
    // The chat bytes of `path` as reported: started anew by a reread.
    QByteArray chat(const QString& path) const
    {
        QByteArray bytes;
        for (const FollowStep& s : steps) {
            if (s.chat_path != path)
                continue;
            if (s.chat.kind == Kind::Reread)
                bytes = s.chat.bytes;
            else if (s.chat.kind == Kind::Appended)
                bytes += s.chat.bytes;
        }
        return bytes;
    }
    QByteArray combat(const QString& path) const
    {
        QByteArray bytes;
        for (const FollowStep& s : steps)
            for (const FollowStep::Combat& c : s.combat)
                if (c.path == path)
                    bytes = c.step.kind == Kind::Reread ? c.step.bytes : bytes + c.step.bytes;
        return bytes;
    }
};

const QByteArray LINE_1 = "[10:00] [acc] Bob: [Talk] eins\r\n";
const QByteArray LINE_2 = "[10:01] [acc] Bob: [Talk] zwei\r\n";
const QByteArray TRANSLATION = "[10:01] <color=#fff>Bob Translated: Elvish hallo</color>\r\n";

}  // namespace

class TestLogFollower : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The newest chat log among the folders is followed and what is appended arrives; a newer
    // day's log takes its place, and the combat log of the day is followed beside it.
    void followsNewestLogAndItsDay()
    {
        QTemporaryDir dir;
        const QString bob = dir.filePath(u"Bob"_s);
        const QString cleo = dir.filePath(u"Cleo"_s);
        QVERIFY(QDir().mkpath(bob) && QDir().mkpath(cleo));
        const QString old_day = bob + u"/Bob (Chatlog) 2024-03-14.log"_s;
        const QString day = bob + u"/Bob (Chatlog) 2024-03-15.log"_s;
        const QString other = cleo + u"/Cleo (Chatlog) 2024-03-16.log"_s;
        const QString next_day = bob + u"/Bob (Chatlog) 2024-03-17.log"_s;
        const QString combat = bob + u"/Bob (Combatlog) 2024-03-15.log"_s;
        const QDateTime now = QDateTime::currentDateTime();
        append(old_day, LINE_1);
        touch_at(old_day, now.addSecs(-300));
        append(day, LINE_1);
        touch_at(day, now.addSecs(-100));
        append(other, LINE_1);
        touch_at(other, now.addSecs(-200));

        LogFollower follower({bob, cleo}, OsConventions::unix_rules());
        Reports reports(follower);
        follower.start(20);
        QTRY_COMPARE(reports.chat(day), LINE_1);
        QVERIFY(!reports.steps.front().switched);

        append(day, LINE_2 + "[10:02] [acc] Bob: [Talk] hal");
        QTRY_COMPARE(reports.chat(day), LINE_1 + LINE_2);
        append(combat, TRANSLATION);
        QTRY_COMPARE(reports.combat(combat), TRANSLATION);

        append(next_day, LINE_2);
        touch_at(next_day, now.addSecs(100));
        QTRY_COMPARE(reports.chat(next_day), LINE_2);
        const auto switched = std::find_if(reports.steps.begin(), reports.steps.end(),
                                           [&](const FollowStep& s) { return s.switched; });
        QVERIFY(switched != reports.steps.end());
        QCOMPARE(switched->chat_path, next_day);
        // The old day's combat log no longer belongs to the followed log.
        QVERIFY(std::any_of(switched->combat.begin(), switched->combat.end(),
                            [&](const FollowStep::Combat& c) {
                                return c.path == combat && c.step.kind == Kind::Missing;
                            }));
    }

    // Nothing written, nothing reported.
    // The newest log is the one written last; logs written within the same millisecond (a
    // folder copied or unpacked at once) are told apart by the day in their names.
    void newestChatLog_data()
    {
        // How long before the later day's log the earlier one was written.
        QTest::addColumn<int>("older_secs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("later day written last")
            << 60 << QStringLiteral("B (Chatlog) 2024-03-02.log");
        QTest::newRow("earlier day written last")
            << -60 << QStringLiteral("B (Chatlog) 2024-02-28.log");
        QTest::newRow("same time: the later day")
            << 0 << QStringLiteral("B (Chatlog) 2024-03-02.log");
    }
    void newestChatLog()
    {
        QFETCH(int, older_secs);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString early = dir.filePath(QStringLiteral("B (Chatlog) 2024-02-28.log"));
        const QString late = dir.filePath(QStringLiteral("B (Chatlog) 2024-03-02.log"));
        const QString combat = dir.filePath(QStringLiteral("B (Combatlog) 2024-03-05.log"));
        const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const QString& p : {late, early, combat})
            append(p, LINE_1);
        touch_at(late, t);
        touch_at(early, t.addSecs(-older_secs));
        touch_at(combat, t.addSecs(600));
        QCOMPARE(QFileInfo(newest_chat_log({dir.path()})).fileName(), expected);
    }

    void quietWhileNothingIsWritten()
    {
        QTemporaryDir dir;
        const QString day = dir.filePath(u"Bob (Chatlog) 2024-03-15.log"_s);
        append(day, LINE_1);
        LogFollower follower({dir.path()}, OsConventions::unix_rules());
        Reports reports(follower);
        follower.start(10);
        QTRY_COMPARE(reports.steps.size(), 1);
        QTest::qWait(200);
        QCOMPARE(reports.steps.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLogFollower)
#include "tst_logfollower.moc"
