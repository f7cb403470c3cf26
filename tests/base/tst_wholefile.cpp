#include "base/wholefile.h"
#include "support/filesizelimit.h"
#include "support/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

QStringList names_in(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestWholeFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replace_fullDisk_keepsOldBytes_data();
    void replace_fullDisk_keepsOldBytes();
    void replace_linkAtName_replacesLinkItself_data();
    void replace_linkAtName_replacesLinkItself();
    void replace_nameLength_data();
    void replace_nameLength();
    void replaceMany_anyFailureChangesNothing_data();
    void replaceMany_anyFailureChangesNothing();
    void replaceMany_withoutWaiting_replacesWhole();
    void read_refusesWhatIsNoRegularFile_data();
    void read_refusesWhatIsNoRegularFile();
    void read_endlessFileIsBounded();
    void read_overLimitIsTooLarge_data();
    void replace_removesStaleSideFiles_data();
    void replace_removesStaleSideFiles();
    void read_overLimitIsTooLarge();
    void read_beyondItsSize_overLimitIsTooLarge();
    void renameReplacing_replacesAndMovesLinks();
};

void TestWholeFile::replace_fullDisk_keepsOldBytes_data()
{
    QTest::addColumn<QByteArray>("old");  // null: no file at the name
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");

    // Qt buffers up to 16 KiB before it writes; a short file fails only at the last flush.
    QTest::newRow("short copy, lost in the last flush")
        << QByteArray("old settings") << 2000 << 1000;
    QTest::newRow("disk already full") << QByteArray("old settings") << 100 << 0;
    QTest::newRow("long copy, cut part-way") << QByteArray(100000, 'o') << (1 << 20) << 65536;
    QTest::newRow("new file") << QByteArray() << 2000 << 1000;
}

void TestWholeFile::replace_fullDisk_keepsOldBytes()
{
    QFETCH(QByteArray, old);
    QFETCH(int, size);
    QFETCH(int, limit);
    if (!test::CAN_LIMIT_FILE_SIZE)
        QSKIP("No file size limit on this system.");

    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"copy.txt"_s);
    if (!old.isNull())
        write_file(path, old);
    const QStringList before = names_in(tmp.path());

    std::optional<QString> failure;
    {
        const test::FileSizeLimit full{static_cast<unsigned long long>(limit)};
        QVERIFY(full.ok());
        failure = replace_whole_file(path, QByteArray(size, 'n'));
    }
    QVERIFY(failure.has_value());
    QVERIFY(!failure->isEmpty());
    QCOMPARE(read_file(path), old.isNull() ? QByteArray("<missing>") : old);
    // No temporary file is left behind.
    QCOMPARE(names_in(tmp.path()), before);

    // With room again, the same call succeeds.
    QCOMPARE(replace_whole_file(path, QByteArray(size, 'n')), std::nullopt);
    QCOMPARE(read_file(path), QByteArray(size, 'n'));
}

void TestWholeFile::replace_linkAtName_replacesLinkItself_data()
{
    QTest::addColumn<QString>("link_target");        // relative to the folder "inside"
    QTest::addColumn<QByteArray>("outside_before");  // null: the target does not exist

    QTest::newRow("link to a file outside") << u"../outside/target.txt"_s << QByteArray("precious");
    QTest::newRow("dangling link") << u"../outside/target.txt"_s << QByteArray();
    QTest::newRow("link to a link outside") << u"../outside/hop.txt"_s << QByteArray("precious");
}

void TestWholeFile::replace_linkAtName_replacesLinkItself()
{
    QFETCH(QString, link_target);
    QFETCH(QByteArray, outside_before);
#ifndef Q_OS_UNIX
    QSKIP("Symbolic links are made differently here.");
#endif

    QTemporaryDir tmp;
    const QString inside = tmp.filePath(u"inside"_s);
    const QString target = tmp.filePath(u"outside/target.txt"_s);
    QVERIFY(QDir().mkpath(inside));
    QVERIFY(QDir().mkpath(tmp.filePath(u"outside"_s)));
    if (!outside_before.isNull())
        write_file(target, outside_before);
    QVERIFY(QFile::link(u"target.txt"_s, tmp.filePath(u"outside/hop.txt"_s)));
    const QString name = inside + u"/copy.txt"_s;
    QVERIFY(QFile::link(link_target, name));

    QCOMPARE(replace_whole_file(name, "new bytes"), std::nullopt);

    const QFileInfo written(name);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(read_file(name), QByteArray("new bytes"));
    if (outside_before.isNull())
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(read_file(target), outside_before);
    QCOMPARE(names_in(inside), QStringList{u"copy.txt"_s});
}

void TestWholeFile::replace_nameLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("written");

    // The temporary file's name is longer than the target's; every name the file system takes
    // must still be writable.
    QTest::newRow("248 long") << 248 << false << true;
    QTest::newRow("249 long") << 249 << false << true;
    QTest::newRow("255 long, new") << 255 << false << true;
    QTest::newRow("255 long, replaced") << 255 << true << true;
    QTest::newRow("256 long") << 256 << false << false;
}

void TestWholeFile::replace_nameLength()
{
    QFETCH(int, length);
    QFETCH(bool, exists);
    QFETCH(bool, written);

    QTemporaryDir tmp;
#ifdef Q_OS_WIN
    // Windows counts UTF-16 units. The name stays ASCII: under Wine it lands on a Linux file
    // system, which counts the bytes of its UTF-8 form instead.
    const QString name = QString(length - 4, u'x') + u".txt"_s;
    QCOMPARE(name.size(), length);
#else
    // "ä" takes two bytes: the limit counts bytes, not characters.
    const QString name = u"ä"_s + QString(length - 6, u'x') + u".txt"_s;
    QCOMPARE(QFile::encodeName(name).size(), length);
#endif
    const QString path = tmp.filePath(name);
    if (exists)
        write_file(tmp.filePath(name), "old");
    const std::optional<QString> failure = replace_whole_file(path, "new");
    QCOMPARE(!failure.has_value(), written);
    if (written)
        QCOMPARE(read_file(path), QByteArray("new"));
    QCOMPARE(names_in(tmp.path()).size(), written || exists ? 1 : 0);
}

void TestWholeFile::replaceMany_anyFailureChangesNothing_data()
{
    QTest::addColumn<QString>("second_name");
    QTest::addColumn<int>("limit");  // 0: none
    QTest::addColumn<WaitForDisk>("wait");

    for (const WaitForDisk wait : {WaitForDisk::Yes, WaitForDisk::No}) {
        const char* how = wait == WaitForDisk::Yes ? ", waiting for the disk" : ", not waiting";
        QTest::addRow("second name too long%s", how) << QString(300, u'x') << 0 << wait;
        QTest::addRow("second folder missing%s", how) << u"missing/b.html"_s << 0 << wait;
        QTest::addRow("disk full at the second%s", how) << u"b.html"_s << 60000 << wait;
    }
}

void TestWholeFile::replaceMany_anyFailureChangesNothing()
{
    QFETCH(QString, second_name);
    QFETCH(int, limit);
    QFETCH(WaitForDisk, wait);
    if (limit > 0 && !test::CAN_LIMIT_FILE_SIZE)
        QSKIP("No file size limit on this system.");

    QTemporaryDir tmp;
    const QString first = tmp.filePath(u"a.txt"_s);
    const QString fresh = tmp.filePath(u"fresh.txt"_s);
    write_file(first, "old text copy");
    const QStringList before = names_in(tmp.path());

    std::optional<ReplaceFailure> failure;
    {
        std::optional<test::FileSizeLimit> full;
        if (limit > 0)
            full.emplace(static_cast<unsigned long long>(limit));
        failure = replace_whole_files({{first, QByteArray(100, 't')},
                                       {fresh, QByteArray(100, 'f')},
                                       {tmp.filePath(second_name), QByteArray(100000, 'h')}},
                                      wait);
    }
    QVERIFY(failure.has_value());
    QCOMPARE(failure->path, tmp.filePath(second_name));
    QCOMPARE(read_file(first), QByteArray("old text copy"));
    QCOMPARE(names_in(tmp.path()), before);
}

// Without waiting for the disk the files are still replaced whole: an old file, a link at the
// name (the link itself, not its target) and a new file, with nothing left beside them.
void TestWholeFile::replaceMany_withoutWaiting_replacesWhole()
{
    QTemporaryDir tmp;
    const QString old_file = tmp.filePath(u"in/a.txt"_s);
    const QString link = tmp.filePath(u"in/b.html"_s);
    const QString fresh = tmp.filePath(u"in/c.txt"_s);
    const QString target = tmp.filePath(u"outside.txt"_s);
    write_file(old_file, "old");
    write_file(target, "precious");
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(target, link));
    QVERIFY(QFile::setPermissions(old_file, QFile::ReadOwner | QFile::WriteOwner));
#else
    // Qt makes a shortcut file here, not a symbolic link: an old file stands in its place.
    write_file(link, "old html");
#endif

    QCOMPARE(replace_whole_files(
                 {{old_file, QByteArray(70000, 'a')}, {link, "new html"}, {fresh, QByteArray()}},
                 WaitForDisk::No),
             std::nullopt);
    QCOMPARE(read_file(old_file), QByteArray(70000, 'a'));
#ifdef Q_OS_UNIX
    // The old file's permissions pass to the new one (a new file would be readable by others).
    QVERIFY(!(QFileInfo(old_file).permissions() & QFile::ReadOther));
#endif
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(read_file(link), QByteArray("new html"));
    QCOMPARE(read_file(target), QByteArray("precious"));
    QCOMPARE(read_file(fresh), QByteArray());
    QCOMPARE(names_in(tmp.filePath(u"in"_s)), (QStringList{u"a.txt"_s, u"b.html"_s, u"c.txt"_s}));
}

void TestWholeFile::read_refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("pipe") << u"fifo"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("device") << u"device"_s;
    QTest::newRow("missing") << u"missing"_s;
}

void TestWholeFile::read_refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);

    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"quillmoor_config.json"_s);
    if (kind == u"fifo") {
#ifdef Q_OS_UNIX
        // Opening a pipe with no writer for reading would wait forever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
        QSKIP("No named pipes in the file system here.");
#endif
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"device") {
#ifdef Q_OS_UNIX
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
#else
        QSKIP("No device files here.");
#endif
    }
    QByteArray buffer("left over");
    QString error;
    QCOMPARE(read_regular_file(path, buffer, &error), ReadOutcome::Unreadable);
    QVERIFY(buffer.isEmpty());
    QVERIFY(!error.isEmpty());
}

// A file that reports no size and never ends, here a kernel table behind a link, is read to a
// bound and not until memory runs out.
void TestWholeFile::read_endlessFileIsBounded()
{
    const QString endless = u"/proc/self/pagemap"_s;
    if (!QFileInfo(endless).isFile())
        QSKIP("No /proc/self/pagemap here.");
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"Hero (Combatlog) 2024-01-01.txt"_s);
    QVERIFY(QFile::link(endless, path));

    QByteArray buffer;
    QCOMPARE(read_regular_file(path, buffer), ReadOutcome::Whole);
    QVERIFY(buffer.size() > 0);
    QVERIFY2(buffer.size() <= READ_GROWTH, QByteArray::number(buffer.size()));
}

void TestWholeFile::read_overLimitIsTooLarge_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("whole");

    QTest::newRow("one byte under the limit") << qint64(99) << qint64(100) << true;
    QTest::newRow("exactly the limit") << qint64(100) << qint64(100) << true;
    QTest::newRow("one byte over the limit") << qint64(101) << qint64(100) << false;
    QTest::newRow("empty file, limit 0") << qint64(0) << qint64(0) << true;
    // Sparse: holds no data blocks, and a read must not even begin.
    QTest::newRow("over 4 GiB at the default limit") << READ_LIMIT + 1 << READ_LIMIT << false;
}

// A file larger than what may be read is refused as a whole, never cut at the limit and
// passed on as if it were all of it.
void TestWholeFile::read_overLimitIsTooLarge()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, whole);

    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"Hero (Chatlog) 2024-01-01.log"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(qMin<qint64>(size, 100), 'x')) == qMin<qint64>(size, 100));
        QVERIFY(f.resize(size));
    }
    QByteArray buffer("left over");
    QString error;
    if (whole) {
        QCOMPARE(read_regular_file(path, buffer, &error, limit), ReadOutcome::Whole);
        QCOMPARE(buffer.size(), size);
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(read_regular_file(path, buffer, &error, limit), ReadOutcome::TooLarge);
        QVERIFY(buffer.isEmpty());
        QVERIFY(buffer.capacity() < 1024);
        QVERIFY(!error.isEmpty());
    }
}

void TestWholeFile::replace_removesStaleSideFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("age_seconds");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("stays");

    QTest::newRow("left by a killed write") << u".qm-1a2b3c4d"_s << 3600 << false << false;
    QTest::newRow("one digit") << u".qm-0"_s << 600 << false << false;
    QTest::newRow("young: another copy may be writing it") << u".qm-1a2b"_s << 5 << false << true;
    QTest::newRow("not hex") << u".qm-xyz"_s << 3600 << false << true;
    QTest::newRow("upper-case hex") << u".qm-ABCD"_s << 3600 << false << true;
    QTest::newRow("nine digits") << u".qm-123456789"_s << 3600 << false << true;
    QTest::newRow("prefix inside a name") << u"notes.qm-1a2b"_s << 3600 << false << true;
    QTest::newRow("no dot") << u"qm-1a2b"_s << 3600 << false << true;
    QTest::newRow("a folder of that name") << u".qm-abcd"_s << 3600 << true << true;
}

// Side files that a killed process left are removed by the next write into their folder; names
// that are not the program's own, and side files that may still be in use, stay.
void TestWholeFile::replace_removesStaleSideFiles()
{
    QFETCH(QString, name);
    QFETCH(int, age_seconds);
    QFETCH(bool, folder);
    QFETCH(bool, stays);

    QTemporaryDir tmp;
    const QString path = tmp.filePath(name);
    if (folder) {
        QVERIFY(QDir().mkpath(path + u"/inner"_s));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("part of a copy") > 0);
        QVERIFY(f.flush());  // a later flush would date the file anew
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age_seconds),
                              QFileDevice::FileModificationTime));
    }
    QVERIFY(!replace_whole_files({{tmp.filePath(u"copy.txt"_s), "new"}}, WaitForDisk::No));
    QCOMPARE(QFileInfo::exists(path), stays);
    QCOMPARE(read_file(tmp.filePath(u"copy.txt"_s)), QByteArray("new"));
    // Nothing of the write itself is left beside its file.
    const QStringList left =
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), stays ? 2 : 1);
}

// A file that holds more than its size said when it was opened, as one that grows meanwhile:
// here a kernel table that reports no size. It is refused once the limit is passed, not read
// to its end.
void TestWholeFile::read_beyondItsSize_overLimitIsTooLarge()
{
    const QString table = u"/proc/self/status"_s;
    if (!QFileInfo(table).isFile() || QFileInfo(table).size() != 0)
        QSKIP("No /proc/self/status that reports no size here.");
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"quillmoor_config.json"_s);
    QVERIFY(QFile::link(table, path));

    QByteArray whole;
    QCOMPARE(read_regular_file(path, whole), ReadOutcome::Whole);
    QVERIFY(whole.size() > 100);
    QByteArray buffer;
    QCOMPARE(read_regular_file(path, buffer, nullptr, 100), ReadOutcome::TooLarge);
    QVERIFY(buffer.isEmpty());
    QCOMPARE(read_regular_file(path, buffer, nullptr, 1 << 20), ReadOutcome::Whole);
    QVERIFY(buffer.size() > 100);
}

void TestWholeFile::renameReplacing_replacesAndMovesLinks()
{
    QTemporaryDir tmp;
    const QString from = tmp.filePath(u"settings.json"_s);
    const QString to = tmp.filePath(u"settings.json.bak"_s);
    write_file(from, "new");
    write_file(to, "earlier");
    QCOMPARE(rename_replacing(from, to), std::nullopt);
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(read_file(to), QByteArray("new"));

#ifdef Q_OS_UNIX
    // A link is moved itself; its target stays where it is.
    const QString target = tmp.filePath(u"target"_s);
    write_file(target, "target");
    QVERIFY(QFile::link(target, from));
    QCOMPARE(rename_replacing(from, to), std::nullopt);
    QCOMPARE(QFileInfo(to).symLinkTarget(), target);
    QCOMPARE(read_file(target), QByteArray("target"));
#endif

    const std::optional<QString> missing =
        rename_replacing(tmp.filePath(u"missing"_s), tmp.filePath(u"other"_s));
    QVERIFY(missing && !missing->isEmpty());
}

}  // namespace qm

QTEST_GUILESS_MAIN(qm::TestWholeFile)
#include "tst_wholefile.moc"
