// The command-line driver's span of days: which logs it searches, and which dates it refuses.

#include "support/testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// The defaults describe a run that failed to start, crashed or timed out; -1 equals neither of the
// exit codes tested for.
struct Run {
    int exit_code = -1;
    QByteArray out;
};

// Runs the driver to its end, for up to a minute, and keeps its standard output only.
Run scan(const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(QM_SCAN_PATH), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    // The driver writes text: on Windows its line ends are CR LF.
    return {p.exitCode(), p.readAllStandardOutput().replace("\r\n", "\n")};
}

}  // namespace

class TestScanDriver : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Used both to write the fixture and to build the expected output, so the two cannot drift
    // apart.
    QString log_path(const QString& date) const
    {
        return _dir.path() + u"/Cora/Cora (Chatlog) "_s + date + u".log"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // The days on either side of both ends of March, plus 30 February, which has the form of a
        // date but is no day of the calendar. Each log holds one line with the search term.
        for (const QString& date :
             {u"2024-02-29"_s, u"2024-03-01"_s, u"2024-03-31"_s, u"2024-04-01"_s, u"2024-02-30"_s})
            test::write_log(log_path(date), {u"[21:00] [c] Cora: [Talk] Hallo Brom"_s});
    }

    void span_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("dates");
        const QStringList all{u"2024-02-29"_s, u"2024-03-01"_s, u"2024-03-31"_s, u"2024-04-01"_s,
                              u"2024-02-30"_s};
        // The one row that expects the log of 30 February: without a span its date does not
        // matter.
        QTest::newRow("no span: every log, no day or not") << QStringList() << all;
        QTest::newRow("March, ends included")
            << QStringList{u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-31"_s}
            << QStringList{u"2024-03-01"_s, u"2024-03-31"_s};
        QTest::newRow("from only") << QStringList{u"--from"_s, u"2024-03-31"_s}
                                   << QStringList{u"2024-03-31"_s, u"2024-04-01"_s};
        QTest::newRow("to only") << QStringList{u"--to"_s, u"2024-02-29"_s}
                                 << QStringList{u"2024-02-29"_s};
    }

    // Each log found lists its path; the span decides which are searched.
    void span()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, dates);
        const Run run = scan(
            options + QStringList{u"--mode"_s, u"Text"_s, u"--files"_s, _dir.path(), u"Brom"_s});
        QCOMPARE(run.exit_code, 0);
        QByteArray expected;
        // Path, tab and number of hits, which is 1 per log. The paths are expected with the
        // platform's own separators.
        for (const QString& date : dates)
            expected += QDir::toNativeSeparators(log_path(date)).toUtf8() + "\t1\n";
        // Both places take the same number, as hits and files are equal here: "2 Treffer in 2
        // Datei(en)" for March.
        expected += u"%1 Treffer in %1 Datei(en)\n"_s.arg(dates.size()).toUtf8();
        // The listing order of the folder is the file system's; compare as sets of lines.
        QStringList got = QString::fromUtf8(run.out).split(u'\n');
        QStringList want = QString::fromUtf8(expected).split(u'\n');
        got.sort();
        want.sort();
        QCOMPARE(got, want);
    }

    void noLogInSpan_saysSo()
    {
        const Run run = scan({u"--from"_s, u"2025-01-01"_s, _dir.path(), u"Brom"_s});
        // An empty span is an answer, not an error, hence exit code 0 and a message on standard
        // output.
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out, QByteArray("Keine Dateien im Zeitraum.\n"));
    }

    void badDate_isUsageError_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("one-digit month") << QStringList{u"--from"_s, u"2024-3-01"_s};
        QTest::newRow("no such day") << QStringList{u"--to"_s, u"2024-02-30"_s};
        QTest::newRow("German order") << QStringList{u"--to"_s, u"01.03.2024"_s};
        // What follows the option here is the folder's path, which is no date.
        QTest::newRow("value missing") << QStringList{u"--from"_s};
    }

    void badDate_isUsageError()
    {
        QFETCH(QStringList, options);
        const Run run = scan(options + QStringList{_dir.path(), u"Brom"_s});
        QCOMPARE(run.exit_code, 2);
        // A refused date must stop the driver before it prints any result; scan does not look at
        // standard error.
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScanDriver)
#include "tst_scandriver.moc"
