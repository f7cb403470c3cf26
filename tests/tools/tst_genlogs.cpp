/*
 * Runs the log generator as a separate process and checks the folders it writes, both as raw bytes
 * and through the program's own log index. initTestCase generates one set of about 1 MiB and keeps
 * it in three forms that later tests read: the bytes by relative path, the index, and the parsed
 * chat lines by path. Those tests compare the forms with one another, for instance a translation
 * in a combat log with the chat line it belongs to. Tests that need other settings generate into
 * further sub-folders of the same temporary directory.
 */
#include "logs/logfilename.h"
#include "logs/logindex.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// A 64-bit constant, so the size limits computed from it are 64-bit as well.
constexpr qint64 MIB = 1024 * 1024;

// Runs the generator to its end and gives its exit code. A start that fails, a crash or a run of
// over two minutes gives -1, which matches none of the codes the tests expect (0, 1 and 2).
int generate(const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(QM_GENLOGS_PATH), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// Relative path -> content of every file below `root`.
QMap<QString, QByteArray> read_tree(const QString& root)
{
    // The map keeps its keys sorted, so the key lists of two trees can be compared directly,
    // whatever order the file system lists them in.
    QMap<QString, QByteArray> out;
    // Hidden files count too, so a stray one makes two trees differ. Folders are not listed: an
    // empty one leaves no trace in the map.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(base.relativeFilePath(path), f.readAll());
    }
    return out;
}

// The captures of CHAT_RE in their order; initTestCase fills the struct by position, so the fields
// and the groups must stay in step.
struct ChatLine {
    QString time, account, character, channel, message;
};

// "[21:00] [c] Cora: [Talk] Hallo Brom" gives 21:00, c, Cora, Talk and "Hallo Brom". A speaker
// cannot contain a colon, and a message must end in a visible character.
const QRegularExpression
    CHAT_RE(uR"(^\[(\d\d:\d\d)\] \[([^\]]+)\] ([^:]+): \[([^\]]+)\] (.*\S)$)"_s);
// Captures time, speaker, one word of letters and the text. The speaker is matched lazily, up to
// the first " Translated: ". Such a line fits COMBAT_RE as well.
const QRegularExpression TRANSLATION_RE(
    uR"(^\[(\d\d:\d\d)\] <color=#bfbfbf>(.+?) Translated: ([A-Za-z]+) (.*)</color>$)"_s);
const QRegularExpression COMBAT_RE(uR"(^\[\d\d:\d\d\] <color=#[0-9a-f]{6}>.+</color>$)"_s);

// Splits a file into lines; false unless every line ends in CR LF and the text is UTF-8.
bool crlf_lines(const QByteArray& bytes, QStringList* lines)
{
    // Equal counts of CR LF, LF and CR mean that neither character stands alone anywhere. An empty
    // file fails at the first test.
    if (!bytes.endsWith("\r\n") || bytes.count("\r\n") != bytes.count('\n') ||
        bytes.count("\r\n") != bytes.count('\r'))
        return false;
    // Decoding puts U+FFFD in place of invalid bytes, which is how they are noticed; a file that
    // really contains that character is refused too.
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        return false;
    *lines = text.split(u"\r\n"_s);
    // The text ends in CR LF, so the split leaves an empty last piece: "a", "b" and "" for two
    // lines.
    lines->removeLast();
    return true;
}

}  // namespace

class TestGenlogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameSeedSameFiles_otherSeedOthers();
    void indexFindsTheChatLogsOnly();
    void logsHaveTheGameShape();
    void searchTermsOccurAsDocumented();
    void chatSizesAndDenseTerm();
    // Qt Test pairs this with the test of the same name and runs that test once per row.
    void badArguments_fail_data();
    void badArguments_fail();

private:
    // Deleted with its contents when the test object goes. Each run of the generator gets its own
    // sub-folder, so no test sees another's files.
    QTemporaryDir dir_;
    QString logs_;
    // Keyed by the path relative to logs_, while chats_ uses the path as the index gives it;
    // crossing from one to the other takes relativeFilePath.
    QMap<QString, QByteArray> files_;
    LogIndex index_;
    QMap<QString, QList<ChatLine>> chats_;  // indexed chat logs by path
};

void TestGenlogs::initTestCase()
{
    QVERIFY(dir_.isValid());
    logs_ = dir_.filePath(u"a/Documents/Logs"_s);  // parents are created too
    QCOMPARE(generate({u"--seed"_s, u"5"_s, u"--size-mb"_s, u"1"_s, logs_}), 0);
    files_ = read_tree(logs_);
    index_ = build_log_index(logs_, OsConventions::host());
    QVERIFY(index_.listed);
    for (const LogEntry& e : std::as_const(index_.entries)) {
        QFile f(e.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines;
        QVERIFY2(crlf_lines(f.readAll(), &lines), qPrintable(e.path));
        // The entry is made even when no line matches, so the size of chats_ is the number of
        // indexed logs.
        QList<ChatLine>& parsed = chats_[e.path];
        for (const QString& line : std::as_const(lines)) {
            // Lines of another shape are dropped without an error here; logsHaveTheGameShape
            // limits how many there may be.
            const auto m = CHAT_RE.match(line);
            if (m.hasMatch())
                parsed.append(
                    {m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)});
        }
    }
    QVERIFY(chats_.size() >= 20);
}

void TestGenlogs::sameSeedSameFiles_otherSeedOthers()
{
    const QString again = dir_.filePath(u"b"_s);
    // The same settings with the options swapped and another target: neither may influence what is
    // written.
    QCOMPARE(generate({u"--size-mb"_s, u"1"_s, u"--seed"_s, u"5"_s, again}), 0);
    const QMap<QString, QByteArray> second = read_tree(again);
    // Names are compared first, so that value() below does not quietly stand in empty bytes for a
    // file that is absent.
    QCOMPARE(second.keys(), files_.keys());
    for (auto it = files_.cbegin(); it != files_.cend(); ++it)
        QVERIFY2(second.value(it.key()) == it.value(), qPrintable(it.key()));

    const QString other = dir_.filePath(u"c"_s);
    QCOMPARE(generate({u"--seed"_s, u"6"_s, u"--size-mb"_s, u"1"_s, other}), 0);
    QVERIFY(read_tree(other) != files_);

    qint64 total = 0;
    for (const QByteArray& content : std::as_const(files_))
        total += content.size();
    // For the 1 MiB asked for, the total must lie between 943718 and 1310720 bytes.
    QVERIFY2(total > MIB * 9 / 10 && total < MIB * 5 / 4, qPrintable(QString::number(total)));
}

void TestGenlogs::indexFindsTheChatLogsOnly()
{
    const QDir base(logs_);
    QSet<QString> indexed;
    bool sub_folder = false;
    for (const LogEntry& e : std::as_const(index_.entries)) {
        const QString rel = base.relativeFilePath(e.path);
        indexed.insert(rel);
        QVERIFY2(files_.contains(rel), qPrintable(rel));
        // For "X/Archiv/2023/file", section 0 is the character's folder X and sections 1 to 2 are
        // "Archiv/2023", the sub-folder looked for below.
        QCOMPARE(rel.section(u'/', 0, 0), e.folder_name);
        sub_folder = sub_folder || rel.section(u'/', 1, 2) == u"Archiv/2023"_s;
    }
    QVERIFY(sub_folder);

    QStringList not_indexed;
    int combat = 0;
    for (const QString& rel : files_.keys()) {
        // Keeps what follows the last space of the name, enough to tell the two expected files
        // apart without their folders.
        if (rel.contains(u"(Chatlog)"_s) && !indexed.contains(rel))
            not_indexed.append(rel.section(u' ', -1));
        combat += rel.contains(u"(Combatlog)"_s) && !indexed.contains(rel);
    }
    not_indexed.sort();
    // Just two chat logs may be passed over by the index: one with its extension in capitals, one
    // with a suffix after the date.
    QCOMPARE(not_indexed, QStringList({u"2024-03-15.LOG"_s, u"2024-03-15_2.log"_s}));
    QVERIFY(combat >= index_.entries.size());
    QVERIFY(files_.contains(u"notes.txt"_s));
    QVERIFY(std::any_of(indexed.begin(), indexed.end(),
                        [](const QString& r) { return r.endsWith(u" Raid.txt"_s); }));

    QStringList empty;
    // A folder without logs must still be listed among the characters; there has to be exactly
    // one, and it must be truly empty on disk.
    for (const CharacterFolder& f : std::as_const(index_.folders))
        if (std::none_of(index_.entries.begin(), index_.entries.end(),
                         [&](const LogEntry& e) { return e.folder_name == f.name; }))
            empty.append(f.name);
    QCOMPARE(empty.size(), 1);
    QVERIFY(QDir(base.filePath(empty.front())).isEmpty());
    QVERIFY(index_.folders.size() >= 5);
}

void TestGenlogs::logsHaveTheGameShape()
{
    QSet<QString> said;  // folder, date, time and speaker of every chat line
    qsizetype lines = 0;
    qsizetype dialog = 0;
    QSet<QString> speakers;
    QSet<QString> markup;
    qsizetype marked_lines = 0, files_with_markup = 0;
    for (const LogEntry& e : std::as_const(index_.entries)) {
        const QList<ChatLine>& parsed = chats_.value(e.path);
        QStringList raw_lines;
        QVERIFY(crlf_lines(files_.value(QDir(logs_).relativeFilePath(e.path)), &raw_lines));
        const qsizetype raw = raw_lines.size();
        // Every log has some line that is not chat, but few of them: at most 13 in a file of 100
        // lines, the 3 giving short files some room.
        QVERIFY2(raw > parsed.size() && raw - parsed.size() <= raw / 10 + 3, qPrintable(e.path));
        const QString where = QFileInfo(e.path).path() + u'|' + e.date + u'|';
        QString previous = u"00:00"_s;
        bool file_marked = false;
        for (const ChatLine& l : parsed) {
            // Times are zero-padded, so comparing them as text compares them as times. A log may
            // therefore not run past midnight.
            QVERIFY2(l.time >= previous, qPrintable(e.path + u' ' + l.time));
            previous = l.time;
            said.insert(where + l.time + u'|' + l.character);
            speakers.insert(l.character);
            dialog += l.channel == u"Dialog"_s;
            for (const QString& tag : {u"<color=#"_s, u"<i>"_s, u"*"_s})
                if (l.message.contains(tag))
                    markup.insert(tag);
            const bool marked = l.message.contains(u'<');
            marked_lines += marked;
            file_marked = file_marked || marked;
        }
        lines += parsed.size();
        // A log with fewer than 20 chat lines counts either way, as it can lack markup by mere
        // chance.
        files_with_markup += file_marked || parsed.size() < 20;
    }
    // Markup in about a third of the messages and in nearly every log, as in real logs.
    QVERIFY2(marked_lines * 4 > lines && marked_lines * 5 < lines * 2,
             qPrintable(QString::number(double(marked_lines) / double(lines))));
    QVERIFY2(files_with_markup * 10 >= index_.entries.size() * 9,
             qPrintable(QString::number(files_with_markup)));
    // The "Dialog" channel must hold between a tenth and three tenths of all chat lines.
    QVERIFY2(dialog * 10 > lines && dialog * 10 < lines * 3,
             qPrintable(QString::number(double(dialog) / double(lines))));
    QCOMPARE(markup.size(), 3);
    for (const QString& name : {u"Σ"_s, u"ł"_s, u"ö"_s})
        QVERIFY2(
            std::any_of(speakers.begin(), speakers.end(),
                        [&](const QString& s) { return s.contains(name, Qt::CaseInsensitive); }),
            qPrintable(name));

    int translations = 0;
    for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
        const auto name = parse_log_filename(QFileInfo(it.key()).fileName());
        if (!name || name->logtype != u"Combatlog"_s)
            continue;
        // Built exactly like the keys stored in said, folder, date and separators alike; a change
        // to one form needs the same change in the other.
        const QString where = QFileInfo(logs_ + u'/' + it.key()).path() + u'|' + name->date + u'|';
        QStringList combat_lines;
        QVERIFY2(crlf_lines(it.value(), &combat_lines), qPrintable(it.key()));
        for (const QString& line : std::as_const(combat_lines)) {
            QVERIFY2(COMBAT_RE.match(line).hasMatch(), qPrintable(line));
            const auto m = TRANSLATION_RE.match(line);
            if (!m.hasMatch())
                continue;
            ++translations;
            // A translation must have a chat line of the same folder, day, minute and speaker; its
            // text is not compared.
            QVERIFY2(said.contains(where + m.captured(1) + u'|' + m.captured(2)), qPrintable(line));
        }
    }
    QVERIFY(translations > 0);
}

void TestGenlogs::searchTermsOccurAsDocumented()
{
    for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
        // This term must give no hits at all, so it may occur neither in a path nor in any file's
        // bytes, whatever its case.
        QVERIFY2(!it.key().contains(u"zwergenbart"_s, Qt::CaseInsensitive), qPrintable(it.key()));
        QVERIFY2(!it.value().toLower().contains("zwergenbart"), qPrintable(it.key()));
    }

    int common_term = 0, rare_term = 0, common_speaker = 0, rare_speaker = 0;
    for (const QList<ChatLine>& parsed : std::as_const(chats_)) {
        bool ct = false, rt = false, cs = false, rs = false;
        for (const ChatLine& l : parsed) {
            ct = ct || l.message.contains(u"silberquell"_s, Qt::CaseInsensitive);
            rt = rt || l.message.contains(u"drachenhort"_s, Qt::CaseInsensitive);
            // The surname appears in speakers only and, further down, the two message terms in
            // messages only, so a hit shows which field was searched.
            QVERIFY2(!l.message.contains(u"eisenfaust"_s, Qt::CaseInsensitive),
                     qPrintable(l.message));
            if (l.character.contains(u"brom"_s, Qt::CaseInsensitive)) {
                // The short term has to stand for one speaker alone, or counting its logs would
                // mix several.
                QCOMPARE(l.character, u"Brom Eisenfaust"_s);
                cs = true;
            }
            if (l.character.contains(u"yrsa"_s, Qt::CaseInsensitive)) {
                QCOMPARE(l.character, u"Yrsa Morgenrot"_s);
                rs = true;
            }
            const QString names = l.character + u'|' + l.account;
            QVERIFY(!names.contains(u"silberquell"_s, Qt::CaseInsensitive));
            QVERIFY(!names.contains(u"drachenhort"_s, Qt::CaseInsensitive));
        }
        // Adds 0 or 1 per log: the shares below are of files, not of lines.
        common_term += ct;
        rare_term += rt;
        common_speaker += cs;
        rare_speaker += rs;
    }
    const auto files = static_cast<int>(chats_.size());
    // Common means 40 to 60 percent of the logs: 40 to 60 out of 100.
    for (const int n : {common_term, common_speaker})
        QVERIFY2(n * 10 >= files * 4 && n * 10 <= files * 6, qPrintable(QString::number(n)));
    // Rare means at least one log and at most a fiftieth, though never a limit below 2: for 50
    // logs up to 2, for 200 up to 4.
    for (const int n : {rare_term, rare_speaker})
        QVERIFY2(n >= 1 && n <= std::max(2, files / 50), qPrintable(QString::number(n)));
}

// The second shape of the benchmarks: chat logs of a given size each with a small combat log,
// and the common term in many lines of its logs.
void TestGenlogs::chatSizesAndDenseTerm()
{
    const QString shaped = dir_.filePath(u"shaped"_s);
    QCOMPARE(generate({u"--size-mb"_s, u"3"_s, u"--chat-kb"_s, u"100-120"_s, u"--dense"_s, shaped}),
             0);
    const LogIndex index = build_log_index(shaped, OsConventions::host());
    int with_term = 0;
    for (const LogEntry& e : std::as_const(index.entries)) {
        const qint64 size = QFileInfo(e.path).size();
        // The two decoys beside the logs keep their own size.
        if (size < 10 * 1024)
            continue;
        // From 102400 to 126976 bytes: the range asked for, with 4096 bytes of allowance above it.
        QVERIFY2(size >= 100 * 1024 && size <= 120 * 1024 + 4096, qPrintable(e.path));
        QString combat = e.path;
        combat.replace(u"(Chatlog)"_s, u"(Combatlog)"_s);
        // Leads from a chat log to its combat log: the extension becomes .log, then the added word
        // is cut, so "… Raid.txt" turns into "… Raid.log" and then "….log".
        combat = combat.left(combat.lastIndexOf(u'.')) + u".log"_s;
        combat.replace(u" Raid.log"_s, u".log"_s).replace(u" Gildenabend.log"_s, u".log"_s);
        QVERIFY2(QFileInfo(combat).size() <= size / 10, qPrintable(combat));
        QFile f(e.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        const auto hits = std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray& l) {
            return l.contains("Silberquell");
        });
        if (hits == 0)
            continue;
        ++with_term;
        // At least one line in 15 must hold the term, so 100 hits in 1500 lines; logs without it
        // were skipped above.
        QVERIFY2(hits * 15 >= lines.size(),
                 qPrintable(u"%1: %2 of %3"_s.arg(e.path).arg(hits).arg(lines.size())));
    }
    // Keeps the loop from passing merely because every log was skipped.
    QVERIFY(with_term >= 5);
}

// Expects 2 where the arguments themselves are wrong and 1 where they are well formed but the
// folder cannot be made.
void TestGenlogs::badArguments_fail_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::newRow("no folder") << QStringList{u"--seed"_s, u"3"_s} << 2;
    QTest::newRow("two folders") << QStringList{u"x"_s, u"y"_s} << 2;
    QTest::newRow("seed not a number") << QStringList{u"--seed"_s, u"abc"_s, u"x"_s} << 2;
    QTest::newRow("size zero") << QStringList{u"--size-mb"_s, u"0"_s, u"x"_s} << 2;
    QTest::newRow("value missing") << QStringList{u"x"_s, u"--size-mb"_s} << 2;
    QTest::newRow("folder below a file") << QStringList{u"@FILE@/logs"_s} << 1;
    QTest::newRow("chat sizes without a range")
        << QStringList{u"--chat-kb"_s, u"100"_s, u"x"_s} << 2;
    QTest::newRow("chat sizes the wrong way round")
        << QStringList{u"--chat-kb"_s, u"200-100"_s, u"x"_s} << 2;
}

void TestGenlogs::badArguments_fail()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    const QString file = dir_.filePath(u"plain-file"_s);
    // A plain file to stand where "@FILE@/logs" needs a folder, so creating that path has to fail.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Relative folders would land in the working directory: keep them in the fixture.
    for (QString& a : args)
        a = a == u"x"_s || a == u"y"_s ? dir_.filePath(u"bad-"_s + a)
                                       : a.replace(u"@FILE@"_s, file);
    QCOMPARE(generate(args), exit_code);
    // Refused arguments must leave nothing behind, not even the target folder.
    QVERIFY(!QFileInfo::exists(dir_.filePath(u"bad-x"_s)));
}

QTEST_GUILESS_MAIN(TestGenlogs)
#include "tst_genlogs.moc"
