#include "logs/logtail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

using Kind = TailStep::Kind;

// What a follower knows of the log: the bytes handed out, started anew by a reread.
struct Seen {
    QByteArray bytes;
    QList<Kind> kinds;

    void take(const TailStep& step)
    {
        kinds.append(step.kind);
        if (step.kind == Kind::Reread)
            bytes = step.bytes;
        else if (step.kind == Kind::Appended)
            bytes += step.bytes;
    }
};

// The whole lines of `bytes`: up to and with its last line end.
QByteArray whole_lines(const QByteArray& bytes)
{
    const qsizetype end = qMax(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
    return bytes.first(end + 1);
}

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | mode));
    QCOMPARE(f.write(bytes), bytes.size());
}

void append(const QString& path, const QByteArray& bytes)
{
    write(path, bytes, QIODevice::Append);
}

void replace(const QString& path, const QByteArray& bytes)
{
    write(path, bytes, QIODevice::Truncate);
}

const QByteArray LINES_LF = "[10:00] [a] A: [Talk] eins\n[10:01] [a] A: [Talk] zwei\n";

}  // namespace

class TestLogTail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appends_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("LF") << LINES_LF + "[10:02] [b] B: [Talk] drei\n";
        QTest::newRow("CR LF") << "[10:00] [a] A: [Talk] eins\r\n[10:01] [a] A: [Talk] zwei\r\n"_ba;
        QTest::newRow("lone CR and a last line without end")
            << "[10:00] [a] A: [Talk] eins\r[10:01] [a] A: [Talk] zwei\n[10:02] offen"_ba;
        QTest::newRow("multi-byte and invalid bytes")
            << "[10:00] [a] \xc3\xa4: [Talk] \xe2\x82\xac \xff\xc3\n[10:01] [a] B: [Talk] \xf0\x9f\x98\x80\n"_ba;
        QTest::newRow("byte-order mark") << "\xef\xbb\xbf[10:00] [a] A: [Talk] eins\n"_ba;
    }

    // Whatever two writes a text is split into, and byte by byte, the bytes handed out are the
    // whole lines written so far, each once.
    void appends()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"A (Chatlog) 2024-03-15.log"_s);
        for (qsizetype split = 0; split <= text.size(); ++split) {
            replace(path, text.first(split));
            LogTail tail(path);
            Seen seen;
            seen.take(tail.look());
            QCOMPARE(seen.bytes, whole_lines(text.first(split)));
            append(path, text.sliced(split));
            seen.take(tail.look());
            QCOMPARE(seen.bytes, whole_lines(text));
            QCOMPARE(tail.consumed(), whole_lines(text).size());
            QVERIFY2(!seen.kinds.mid(1).contains(Kind::Reread), qPrintable(QString::number(split)));
        }
        replace(path, {});
        LogTail tail(path);
        Seen seen;
        seen.take(tail.look());
        for (qsizetype i = 0; i < text.size(); ++i) {
            append(path, text.sliced(i, 1));
            seen.take(tail.look());
            QCOMPARE(seen.bytes, whole_lines(text.first(i + 1)));
        }
        QVERIFY(!seen.kinds.mid(1).contains(Kind::Reread));
    }

    // A look that finds nothing new reads nothing and reports nothing; a line still being
    // written waits, and is handed out whole once its end comes.
    void waitsForWholeLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"log.txt"_s);
        replace(path, LINES_LF);
        LogTail tail(path);
        QCOMPARE(tail.look().kind, Kind::Reread);
        QCOMPARE(tail.look().kind, Kind::Unchanged);
        append(path, "[10:02] [b] B: [Talk] dr");
        QCOMPARE(tail.look().kind, Kind::Unchanged);
        QCOMPARE(tail.look().kind, Kind::Unchanged);
        append(path, "ei\r\n");
        const TailStep step = tail.look();
        QCOMPARE(step.kind, Kind::Appended);
        QCOMPARE(step.bytes, "[10:02] [b] B: [Talk] drei\r\n"_ba);
    }

    void changedUnderIt_data()
    {
        QTest::addColumn<QByteArray>("now");
        QTest::newRow("shorter") << "[11:00] [c] C: [Talk] neu\n"_ba;
        QTest::newRow("emptied") << QByteArray();
        QTest::newRow("rewritten, same size") << QByteArray(LINES_LF).replace("zwei", "drei");
        QTest::newRow("rewritten, longer")
            << QByteArray(LINES_LF).replace("eins", "vier") + "[10:05] [c] C: [Talk] mehr\n";
        QTest::newRow("rewritten before the old end, longer")
            << QByteArray(LINES_LF).replace("zwei\n", "zwo!\n") + "[10:05] [c] C: [Talk] mehr\n";
    }

    // A log that is not what was read is read whole again, never stitched onto the old bytes.
    void changedUnderIt()
    {
        QFETCH(QByteArray, now);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"log.txt"_s);
        replace(path, LINES_LF);
        LogTail tail(path);
        Seen seen;
        seen.take(tail.look());
        replace(path, now);
        const TailStep step = tail.look();
        QCOMPARE(step.kind, Kind::Reread);
        QCOMPARE(step.bytes, whole_lines(now));
        append(path, "[12:00] [d] D: [Talk] danach\n");
        seen.take(step);
        seen.take(tail.look());
        QCOMPARE(seen.bytes, whole_lines(now) + "[12:00] [d] D: [Talk] danach\n");
    }

    void gone_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file removed") << false;
        QTest::newRow("folder removed") << true;
    }

    // A log that is gone is said once; when it comes back it is read whole.
    void gone()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString sub = dir.filePath(u"Bob"_s);
        QVERIFY(QDir().mkpath(sub));
        const QString path = sub + u"/log.txt"_s;
        replace(path, LINES_LF);
        LogTail tail(path);
        QCOMPARE(tail.look().kind, Kind::Reread);
        QVERIFY(folder ? QDir(sub).removeRecursively() : QFile::remove(path));
        QCOMPARE(tail.look().kind, Kind::Missing);
        QCOMPARE(tail.look().kind, Kind::Unchanged);
        QVERIFY(QDir().mkpath(sub));
        replace(path, "[13:00] [e] E: [Talk] wieder da\n");
        const TailStep back = tail.look();
        QCOMPARE(back.kind, Kind::Reread);
        QCOMPARE(back.bytes, "[13:00] [e] E: [Talk] wieder da\n"_ba);
    }

    // A folder standing where the log should be is no log.
    void notAFile()
    {
        QTemporaryDir dir;
        LogTail tail(dir.path());
        QCOMPARE(tail.look().kind, Kind::Missing);
        QCOMPARE(tail.look().kind, Kind::Unchanged);
    }
};

QTEST_APPLESS_MAIN(TestLogTail)
#include "tst_logtail.moc"
