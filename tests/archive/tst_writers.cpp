// Every file the program writes, written through its own writer under hostile conditions: a
// full disk, a symbolic link at the file's name, a pipe where a file is read.

#include "app/config.h"
#include "archive/archivdata.h"
#include "archive/charlist.h"
#include "archive/export.h"
#include "support/filesizelimit.h"
#include "support/testfiles.h"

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

// Picks the writer under test. The rows carry it as an int and the tests cast it back, so a new
// value needs a case in targets_of and in run_writer as well as a row in add_writer_rows.
enum class Writer { Copies, CharacterList, ArchivIndexFile, Settings };

const QString LOG_REL = u"Hero/Hero (Chatlog) 2024-01-01.log"_s;
// Has no extension, because the one log gives two copies and targets_of appends .txt and .html.
// The name and date must match the LogEntry in run_writer, or the tests would look at files the
// export does not touch.
const QString COPY_REL = u"_Bearbeitete_Logs/Hero - bearbeitet/Hero (Chatlog) 2024-01-01"_s;

// The files the writer replaces, relative to the base folder.
QStringList targets_of(Writer writer)
{
    switch (writer) {
    case Writer::Copies:
        return {COPY_REL + u".txt"_s, COPY_REL + u".html"_s};
    case Writer::CharacterList:
        return {u"_Bearbeitete_Logs/Charakterliste/Charakterliste 2024-01-01.csv"_s,
                u"_Bearbeitete_Logs/Charakterliste/Charakterliste 2024-01-01.html"_s};
    case Writer::ArchivIndexFile:
        return {u"archiv_index.json"_s};
    case Writer::Settings:
        return {u"quillmoor_config.json"_s};
    }
    // Reached only by a value outside the enum. An empty list would leave the loops over the
    // targets with nothing to check.
    return {};
}

// Old bytes that every writer would take as its own file.
const QByteArray OLD_BYTES = "{\n  \"recent_paths\": [\n    \"/old\"\n  ]\n}";

// Runs the writer over `base`; returns its failure message, empty on success.
QString run_writer(Writer writer, const QString& base)
{
    const OsConventions os = OsConventions::unix_rules();
    switch (writer) {
    case Writer::Copies: {
        const ExportLog log{LogEntry{base + u'/' + LOG_REL, u"Hero"_s, u"2024-01-01"_s}, {}};
        const ExportResult result = export_logs({log}, base, {}, false, os);
        // Success takes both the count and an empty failure list, so a log that is dropped without
        // a failure entry still comes back as a message, "not counted".
        if (result.written == 1 && result.failures.isEmpty())
            return {};
        return result.failures.isEmpty() ? u"not counted"_s : result.failures.front().reason;
    }
    case Writer::CharacterList: {
        AccountMapBuilder map;
        map.add("Acc", "Hero");
        // The date passed here is the 2024-01-01 in both file names that targets_of lists for this
        // writer.
        return export_charlist(map.take(), base, QDate(2024, 1, 1), os).error;
    }
    case Writer::ArchivIndexFile: {
        ArchivData data;
        data.entries_of(u"Hero"_s).append({u"2024-01-01"_s, base + u"/x.txt"_s});
        const auto failure =
            save_archiv_index(base + u"/archiv_index.json"_s, u"2024-01-01 10:00", data, os);
        return failure ? index_failure_text(*failure) : QString();
    }
    case Writer::Settings:
        return save_config(base + u"/quillmoor_config.json"_s, {u"/new"_s}, os).error;
    }
    // Not empty, so that a stray value fails the link test, which takes an empty message for
    // success.
    return u"unknown writer"_s;
}

// Serves the data functions of both tests that run per writer. Each row is named after writer and
// scenario, such as "copies, full disk".
void add_writer_rows(const char* scenario)
{
    QTest::addColumn<int>("writer_number");
    const std::pair<const char*, Writer> writers[] = {
        {"copies", Writer::Copies},
        {"character list", Writer::CharacterList},
        {"archive index", Writer::ArchivIndexFile},
        {"settings", Writer::Settings},
    };
    for (const auto& [name, writer] : writers)
        QTest::addRow("%s, %s", name, scenario) << int(writer);
}

}  // namespace

class TestWriters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullDisk_failureReportedOldBytesKept_data() { add_writer_rows("full disk"); }
    void fullDisk_failureReportedOldBytesKept();
    void linkAtName_replacedNeverWrittenThrough_data() { add_writer_rows("link at the name"); }
    void linkAtName_replacedNeverWrittenThrough();
    void pipeAtName_readersDoNotWait();
};

// Puts old files at the writer's targets, runs it while files may not grow, then expects a message
// and unchanged bytes. Where a writer has two targets, both must have kept their content.
void TestWriters::fullDisk_failureReportedOldBytesKept()
{
    QFETCH(int, writer_number);
    const auto writer = Writer(writer_number);
    if (!test::CAN_LIMIT_FILE_SIZE)
        QSKIP("No file size limit on this system.");

    QTemporaryDir tmp;
    const QString base = tmp.path();
    write_file(base + u'/' + LOG_REL, "[20:00] [Acc] Hero: [Talk] a line for the copy\n");
    const QStringList targets = targets_of(writer);
    for (const QString& target : targets)
        write_file(base + u'/' + target, OLD_BYTES);

    QString failure;
    {
        // The limit object lives only in this block: the log and the old files are written before
        // it exists, and the targets are read back after it is gone. The message is declared
        // outside so that it outlives the block.
        const test::FileSizeLimit full(0);
        QVERIFY(full.ok());
        failure = run_writer(writer, base);
    }
    QVERIFY2(!failure.isEmpty(), "a write on a full disk was reported as done");
    for (const QString& target : targets)
        QCOMPARE(read_file(base + u'/' + target), OLD_BYTES);
}

void TestWriters::linkAtName_replacedNeverWrittenThrough()
{
    QFETCH(int, writer_number);
    const auto writer = Writer(writer_number);
#ifndef Q_OS_UNIX
    QSKIP("Symbolic links are made differently here.");
#endif

    QTemporaryDir tmp;
    // The base is a subfolder, so that outside.txt and not-there.txt lie beside it and a write to
    // either has clearly left the base folder.
    const QString base = tmp.filePath(u"base"_s);
    const QString outside = tmp.filePath(u"outside.txt"_s);
    const QString dangling = tmp.filePath(u"not-there.txt"_s);
    write_file(base + u'/' + LOG_REL, "[20:00] [Acc] Hero: [Talk] a line for the copy\n");
    write_file(outside, OLD_BYTES);
    // The first name links to a file outside, a second one (where there is one) nowhere.
    const QStringList targets = targets_of(writer);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString name = base + u'/' + targets[i];
        // QFile::link does not make missing folders. For a second target in the same folder mkpath
        // finds it there and still returns true.
        QVERIFY(QDir().mkpath(QFileInfo(name).absolutePath()));
        // Writers with one target, the archive index and the settings, get only the link to the
        // existing file; the dangling one needs a second target.
        QVERIFY(QFile::link(i == 0 ? outside : dangling, name));
    }

    const QString failure = run_writer(writer, base);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(read_file(outside), OLD_BYTES);
    // Opening a dangling link for writing would create the file it points to, so its absence shows
    // that the second link was not followed.
    QVERIFY(!QFileInfo::exists(dangling));
    for (const QString& target : targets) {
        const QFileInfo info(base + u'/' + target);
        // isFile follows links and would also be true for a link to outside.txt, so isSymLink has
        // to be asked too.
        QVERIFY2(!info.isSymLink() && info.isFile(), qPrintable(target));
        QVERIFY(info.size() > 0);
    }
}

// A pipe at the name of the settings file or the archive index is refused at once: opening it
// for reading would wait for a writer that never comes.
void TestWriters::pipeAtName_readersDoNotWait()
{
#ifdef Q_OS_UNIX
    QTemporaryDir tmp;
    const QString config = tmp.filePath(u"quillmoor_config.json"_s);
    const QString index = tmp.filePath(u"archiv_index.json"_s);
    for (const QString& path : {config, index})
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    // A reader that waited on the pipe would hang the test here instead of failing a comparison.
    // These reads must come before save_config, which replaces the pipe at the settings name.
    QVERIFY(load_config(config).members.empty());
    QVERIFY(!load_archiv_index(index).has_value());
    QVERIFY(known_log_folders({}, {}, recent_paths(load_config(config))).isEmpty());
    // Remembering a folder puts a settings file in the pipe's place.
    QCOMPARE(save_config(config, {u"/logs"_s}, OsConventions::unix_rules()).error, QString());
    QCOMPARE(recent_paths(load_config(config)), QStringList{u"/logs"_s});
#else
    QSKIP("No named pipes in the file system here.");
#endif
}

}  // namespace qm

QTEST_GUILESS_MAIN(qm::TestWriters)
#include "tst_writers.moc"
