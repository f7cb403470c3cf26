/*
 * Checks which lines of a parsed chat log count as Dialog spam, and how a line released through
 * SESSION_WHITELIST leaves that set. Channel names become log bytes, the bytes become a ParsedLog,
 * and the set from detect_dialog_spam is turned back into line indices to compare.
 * SESSION_WHITELIST is shared by the tests of the process and nothing here empties it, so the
 * tests that add to it use paths of their own.
 */
#include "logs/chatline.h"
#include "logs/spam.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// Line i of the result carries channels[i], so an index into the list is also the line index that
// the spam set speaks of.
ParsedLog log_with_channels(const QStringList& channels)
{
    QByteArray file;
    for (const QString& c : channels)
        file += "[21:04] [Acc] Aldric: [" + c.toUtf8() + "] hello\n";
    return parse_chat_log(file);
}

QList<qsizetype> members(const SpamSet& set, qsizetype size)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < size; ++i)
        if (set.contains(i))
            out.append(i);
    return out;
}

}  // namespace

class TestSpam : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogChannel_data();
    void dialogChannel();
    void detect_releasedLinesByExactPath();
    void whitelist_readWhileAdding();
};

void TestSpam::dialogChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("spam");

    QTest::newRow("Dialog") << u"Dialog"_s << true;
    QTest::newRow("upper") << u"DIALOG"_s << true;
    QTest::newRow("lower") << u"dialog"_s << true;
    QTest::newRow("mixed") << u"dIaLoG"_s << true;
    QTest::newRow("leading space") << u" Dialog"_s << false;
    QTest::newRow("longer") << u"Dialoge"_s << false;
    QTest::newRow("shorter") << u"Dialo"_s << false;
    QTest::newRow("other channel") << u"Talk"_s << false;
    QTest::newRow("dotted capital I lower-cases to two characters") << u"D\u0130ALOG"_s << false;
    QTest::newRow("fullwidth letters") << u"\uFF24ialog"_s << false;
}

void TestSpam::dialogChannel()
{
    QFETCH(QString, channel);
    QFETCH(bool, spam);

    // The UTF-8 bytes are a temporary that the view only points into; it lives until the call has
    // returned.
    QCOMPARE(is_dialog_channel(QUtf8StringView(channel.toUtf8())), spam);
    const ParsedLog log = log_with_channels({u"Talk"_s, channel});
    QCOMPARE(log.size(), 2);
    const SpamSet set = detect_dialog_spam(log, u"/logs/any.log"_s);
    // The Talk line at index 0 is the control: it must stay out whatever the row says, so only
    // index 1 can appear.
    QCOMPARE(members(set, log.size()), spam ? QList<qsizetype>{1} : QList<qsizetype>{});
}

void TestSpam::detect_releasedLinesByExactPath()
{
    const ParsedLog log = log_with_channels(
        {u"Dialog"_s, u"Talk"_s, u"Dialog"_s, u"dialog"_s, u"Party"_s, u"DIALOG"_s});
    const QString path = u"/logs/Aldric/Aldric (Chatlog) 2024-03-15.log"_s;
    // Taken before anything is released. Dialog in any case stands at 0, 2, 3 and 5; Talk at 1 and
    // Party at 4 stay out.
    QCOMPARE(members(detect_dialog_spam(log, path), log.size()), (QList<qsizetype>{0, 2, 3, 5}));
    QVERIFY(detect_dialog_spam(log_with_channels({u"Talk"_s}), path).isEmpty());

    SESSION_WHITELIST.add(path, 2);
    SESSION_WHITELIST.add(path, 2);
    SESSION_WHITELIST.add(path, 4);  // not a Dialog line: no effect
    QVERIFY(SESSION_WHITELIST.contains(path, 2));
    QCOMPARE(members(detect_dialog_spam(log, path), log.size()), (QList<qsizetype>{0, 3, 5}));
    // Keys are exact strings: another spelling of the path, or none, keeps the line as spam.
    const QString other = u"/logs//Aldric/Aldric (Chatlog) 2024-03-15.log"_s;
    QCOMPARE(members(detect_dialog_spam(log, other), log.size()), (QList<qsizetype>{0, 2, 3, 5}));
    QCOMPARE(members(detect_dialog_spam(log), log.size()), (QList<qsizetype>{0, 2, 3, 5}));
}

// The GUI thread adds while a worker tests; every added pair must be seen afterwards and the
// reader must never see a pair that was not added.
void TestSpam::whitelist_readWhileAdding()
{
    const QString path = u"/threads.log"_s;
    constexpr qsizetype count = 20000;
    std::atomic<bool> stop{false};
    std::atomic<bool> phantom{false};
    QThread* reader = QThread::create([&] {
        while (!stop.load()) {
            // Negative indices are never added, so a hit on one is a phantom.
            for (qsizetype i = 0; i < count; i += 97)
                if (SESSION_WHITELIST.contains(path, -1 - i))
                    phantom = true;
            SESSION_WHITELIST.contains(path, count - 1);
        }
    });
    reader->start();
    for (qsizetype i = 0; i < count; ++i)
        SESSION_WHITELIST.add(path, i);
    // The reader loops until it sees this flag, so it must be set before wait(). Only after wait()
    // may the thread be deleted and phantom be taken as final.
    stop = true;
    reader->wait();
    delete reader;
    QVERIFY(!phantom);
    for (qsizetype i = 0; i < count; ++i)
        QVERIFY(SESSION_WHITELIST.contains(path, i));
}

QTEST_APPLESS_MAIN(TestSpam)
#include "tst_spam.moc"
