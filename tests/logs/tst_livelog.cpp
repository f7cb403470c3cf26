/*
 * Compares LiveLog, which is fed step by step, with a fresh parse of the same files. Tests write
 * logs into a temporary folder, FollowedFolders::look() reports what happened there, and
 * LiveLog::take() applies that report; expected() then reads the files from scratch. One test lets
 * both logs grow in random pieces, the other replaces, shortens or removes a file already read.
 * The log texts come from a generator with a fixed seed, so a failing row can be repeated.
 */
#include "base/utf8.h"
#include "logs/chatline.h"
#include "logs/livelog.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// Cuts after the last line end, be it LF or CR: "a\nb" becomes "a\n". With neither present both
// searches give -1, so the length is 0 and the result empty. A CR at the very end counts as a line
// end even if its LF arrives only with the next write.
QByteArray whole_lines(const QByteArray& bytes)
{
    return bytes.first(qMax(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r')) + 1);
}

// Joins the fields of a line with a bar, which the generated texts do not contain, so QCOMPARE can
// compare two logs as string lists.
QStringList fields(const ParsedLog& log)
{
    QStringList out;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const ParsedLine l = log[i];
        out.append(QStringList{to_qstring(l.time), to_qstring(l.account), to_qstring(l.character),
                               to_qstring(l.channel), to_qstring(l.message),
                               to_qstring(l.message_clean)}
                       .join(u'|'));
    }
    return out;
}

// Creates the file if needed, even for no bytes. The file closes on return, so the bytes are
// written out before the next look.
void append(const QString& path, QByteArrayView bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes.data(), bytes.size()), bytes.size());
}

// A day of play: talk, Dialog runs, markup, other scripts, line ends of every kind.
QByteArray chat_text(QRandomGenerator& random, int lines)
{
    // A lone CR is among the ends, and Dialog stands twice among the channels, so about half the
    // lines are Dialog and runs of them come up.
    const char* const ends[] = {"\r\n", "\n", "\r"};
    const char* const channels[] = {"Talk", "Dialog", "Party", "Dialog"};
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        const int who = random.bounded(4);
        // 10 + i % 50 keeps the minute between 10 and 59, so it has two digits and is valid: i =
        // 49 gives 59, i = 50 gives 10 again.
        text += "[10:" + QByteArray::number(10 + i % 50) + "] [acc" + QByteArray::number(who) +
                "] Held " + QByteArray::number(who) + ": [" + channels[random.bounded(4)] + "] ";
        // Both texts hold characters of several bytes in UTF-8, the euro sign three of them, so
        // short writes can end inside a character.
        text += i % 3 == 0 ? "<color=red>Grüße</color> Nummer " : "Zeile \xe2\x82\xac ";
        text += QByteArray::number(i) + ends[random.bounded(3)];
        if (i % 7 == 0)
            text += "kein Chat\r\n";
    }
    return text;
}

QByteArray combat_text(QRandomGenerator& random, int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        const int who = random.bounded(4);
        // Odd lines carry a translation with markup inside, made distinct by i; even lines are
        // plain combat without one. 40 lines thus hold 20 translations.
        text += i % 2 ? "[10:" + QByteArray::number(10 + i % 50) + "] <color=#aabbcc>Held " +
                            QByteArray::number(who) + " Translated: Elvish <i>Wort</i> " +
                            QByteArray::number(i) + "</color>\r\n"
                      : "[10:11] Held 1 trifft Goblin\r\n"_ba;
    }
    return text;
}

// What a reader of the files sees now: the whole lines of the chat log, the translations of
// the combat logs' whole lines in reading order.
struct Expected {
    QStringList lines;
    TranslationMap translations;
};

// Reads the files anew at each call, with no state kept. A file that cannot be opened adds
// nothing, and the combat logs fill one map in the order given.
Expected expected(const QString& chat, const QStringList& combat)
{
    QFile f(chat);
    Expected e;
    if (f.open(QIODevice::ReadOnly))
        e.lines = fields(parse_chat_log(whole_lines(f.readAll())));
    for (const QString& path : combat) {
        QFile c(path);
        if (c.open(QIODevice::ReadOnly))
            add_translations(whole_lines(c.readAll()), e.translations);
    }
    return e;
}

}  // namespace

class TestLiveLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalsTheFiles_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("longest_write");
        // Writes of 1-3 bytes split characters and CR LF pairs between looks; writes of up to 200
        // bytes can bring several lines at once.
        for (quint32 seed : {1u, 2u, 3u}) {
            QTest::addRow("seed %u, writes of 1-3 bytes", seed) << seed << 3;
            QTest::addRow("seed %u, writes of up to 200 bytes", seed) << seed << 200;
        }
    }

    // Whatever pieces the game writes the chat log and the combat log of the day in, after
    // each look the live log holds what a reader of the files' whole lines sees.
    void equalsTheFiles()
    {
        QFETCH(quint32, seed);
        QFETCH(int, longest_write);
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"Held"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString chat = folder + u"/Held (Chatlog) 2024-03-15.log"_s;
        const QString combat = folder + u"/Held (Combatlog) 2024-03-15.log"_s;
        const QByteArray chat_bytes = chat_text(random, 60);
        const QByteArray combat_bytes = combat_text(random, 40);
        // Creates an empty chat log, so there is one to follow from the first look. The combat log
        // appears only with its first piece.
        append(chat, {});

        FollowedFolders folders({folder}, OsConventions::unix_rules());
        LiveLog live;
        qsizetype chat_at = 0, combat_at = 0;
        while (chat_at < chat_bytes.size() || combat_at < combat_bytes.size()) {
            // Draws a length from 1 to longest_write, capped by what is left. Once the chat log is
            // complete this is 0, and appending nothing does no harm while the combat log catches
            // up.
            const qsizetype c =
                qMin<qsizetype>(random.bounded(longest_write) + 1, chat_bytes.size() - chat_at);
            append(chat, QByteArrayView(chat_bytes).sliced(chat_at, c));
            chat_at += c;
            const qsizetype t =
                qMin<qsizetype>(random.bounded(longest_write) + 1, combat_bytes.size() - combat_at);
            // The combat log grows in only about half the rounds, so the two files advance
            // unevenly. The comma keeps the write and the step of combat_at under the same
            // condition.
            if (t > 0 && random.bounded(2))
                append(combat, QByteArrayView(combat_bytes).sliced(combat_at, t)), combat_at += t;
            live.take(folders.look());
            const Expected e =
                expected(chat, QFileInfo::exists(combat) ? QStringList{combat} : QStringList{});
            QCOMPARE(fields(live.lines()), e.lines);
            QCOMPARE(live.translations(), e.translations);
        }
        // Makes sure the comparisons above were not between empty results.
        QVERIFY(live.lines().size() > 50);
        QVERIFY(live.translations().size() > 5);
    }

    void changes_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("a new day's log") << 0;
        QTest::newRow("the log rewritten shorter") << 1;
        QTest::newRow("the combat log removed") << 2;
    }

    // Files changing under the live log: it follows them, and says what changed.
    void changes()
    {
        QFETCH(int, what);
        QRandomGenerator random(7);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString chat = folder + u"/Held (Chatlog) 2024-03-15.log"_s;
        const QString combat = folder + u"/Held (Combatlog) 2024-03-15.log"_s;
        append(chat, chat_text(random, 20));
        append(combat, combat_text(random, 20));
        FollowedFolders folders({folder}, OsConventions::unix_rules());
        LiveLog live;
        // The live log held nothing before, so its first step has to be a reset. The files are
        // thus read once before one of them changes.
        QVERIFY(live.take(folders.look()).reset);
        QVERIFY(!live.translations().isEmpty());

        QString now_chat = chat;
        QStringList now_combat{combat};
        if (what == 0) {
            // The combat log left in the folder belongs to the 15th, so none is expected beside
            // the log of the 16th.
            now_chat = folder + u"/Held (Chatlog) 2024-03-16.log"_s;
            now_combat.clear();
            append(now_chat, chat_text(random, 5));
            QFile f(now_chat);
            // ReadWrite, since WriteOnly alone would truncate the log just written. The time lies
            // a minute ahead, so this log is the newest whatever the resolution of the clock.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                  QFileDevice::FileModificationTime));
        } else if (what == 1) {
            // Three lines replace twenty, so the file ends before the point already read. The file
            // closes with this block, before the looks below.
            QFile f(chat);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(chat_text(random, 3));
        } else {
            QVERIFY(QFile::remove(combat));
            now_combat.clear();
        }
        // The folder's listing may be due only at a later look.
        for (int i = 0; i < 25; ++i)
            live.take(folders.look());
        QCOMPARE(live.path(), now_chat);
        const Expected e = expected(now_chat, now_combat);
        QCOMPARE(fields(live.lines()), e.lines);
        QCOMPARE(live.translations(), e.translations);
    }
};

QTEST_GUILESS_MAIN(TestLiveLog)
#include "tst_livelog.moc"
