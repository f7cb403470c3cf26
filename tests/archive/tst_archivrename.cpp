/*
 * Renames log copies on a real file system by replacing the description after the date in their
 * names, and checks the outcome. Every test that touches files works in a temporary folder of its
 * own, so no state passes from one test to the next. The table-driven test writes a copy, asks for
 * the prefill text, renames, and then compares the folder listing, the contents and the returned
 * result. Naming rules come in as an OsConventions argument, so Windows rules can be tried on
 * other hosts, while cases that need a case-sensitive file system are skipped under Windows.
 */
#include "archive/archivrename.h"
#include "archive/export.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qm {

using test::read_file;
using test::write_file;

class TestArchivRename : public QObject {
    Q_OBJECT

private:
    static QStringList listing(const QString& dir)
    {
        // Hidden files, system files and folders are included so that a leftover temporary file or
        // a stray folder shows up in the comparison, too.
        QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot);
        // QStringList sorts by code unit, so capitals come before small letters and a space before
        // a full stop; expected lists must follow that order.
        names.sort();
        return names;
    }

private Q_SLOTS:
    // One copy is renamed in a folder that may hold another file; afterwards the folder holds
    // exactly the expected names and every file keeps its content.
    void rename_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("other");  // another file in the folder, or empty
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QString>("after");  // the file's name afterwards
        QTest::addColumn<QString>("label");  // empty when the rename fails
        QTest::addColumn<QString>("error");  // the start of the error entry, or empty

        // A null string counts as empty here, so rename() writes no second file for rows that use
        // it.
        const QString no_other;
        QTest::newRow("description added")
            << u"Alice (Chatlog) 2024-05-01.txt"_s << no_other << u"Raid"_s << false << QString()
            << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << u"2024-05-01 Raid"_s << QString();
        // The space before the description has to go as well: the new name ends right after the
        // date, and the label is the bare date.
        QTest::newRow("empty description removes it")
            << u"Alice (Chatlog) 2024-05-01 Raid night.txt"_s << no_other << QString() << false
            << u"Raid night"_s << u"Alice (Chatlog) 2024-05-01.txt"_s << u"2024-05-01"_s
            << QString();
        // U+3000 is the ideographic space, so trimming that knows only ASCII white space would
        // leave a description behind.
        QTest::newRow("white space only removes it, too")
            << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << no_other << u" \t\u3000"_s << false
            << u"Raid"_s << u"Alice (Chatlog) 2024-05-01.txt"_s << u"2024-05-01"_s << QString();
        QTest::newRow("description replaced whole, entry trimmed")
            << u"Alice (Chatlog) 2024-05-01 Raid night.txt"_s << no_other << u"  Boss "_s << false
            << u"Raid night"_s << u"Alice (Chatlog) 2024-05-01 Boss.txt"_s << u"2024-05-01 Boss"_s
            << QString();
        // A chat log's label leaves out the name and "(Chatlog)"; a combat log's label is the
        // whole file name without its extension.
        QTest::newRow("combat log keeps its full label")
            << u"Bob (Combatlog) 2024-05-01 Raid.txt"_s << no_other << u"Boss"_s << false
            << u"Raid"_s << u"Bob (Combatlog) 2024-05-01 Boss.txt"_s
            << u"Bob (Combatlog) 2024-05-01 Boss"_s << QString();
        // "_1" follows the date without a space, so it is no description: the prefill is empty and
        // the new name does not carry it over.
        QTest::newRow("text glued to the date is dropped")
            << u"Alice (Chatlog) 2024-05-01_1.txt"_s << no_other << u"Raid"_s << false << QString()
            << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << u"2024-05-01 Raid"_s << QString();
        // Without a date there is no place for a description. The error entry is then exactly the
        // file name, with no colon and no reason after it.
        QTest::newRow("no date: file name alone listed")
            << u"notes.txt"_s << no_other << u"Raid"_s << false << QString() << u"notes.txt"_s
            << QString() << u"notes.txt"_s;
        // The target path exists already, but it is the copy itself. It must not count as taken,
        // and the copy is still reported as renamed, with both paths equal.
        QTest::newRow("same name is success")
            << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << no_other << u"Raid"_s << false
            << u"Raid"_s << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << u"2024-05-01 Raid"_s
            << QString();
        QTest::newRow("letter case only")
            << u"Alice (Chatlog) 2024-05-01 raid.txt"_s << no_other << u"RAID"_s << false
            << u"raid"_s << u"Alice (Chatlog) 2024-05-01 RAID.txt"_s << u"2024-05-01 RAID"_s
            << QString();
        QTest::newRow("extension kept as written")
            << u"Alice (Chatlog) 2024-05-01.TXT"_s << no_other << u"Raid"_s << false << QString()
            << u"Alice (Chatlog) 2024-05-01 Raid.TXT"_s << u"2024-05-01 Raid"_s << QString();
        QTest::newRow("slash fails") << u"Alice (Chatlog) 2024-05-01.txt"_s << no_other << u"a/b"_s
                                     << false << QString() << u"Alice (Chatlog) 2024-05-01.txt"_s
                                     << QString() << u"Alice (Chatlog) 2024-05-01.txt: "_s;
        // The flag is false here: a backslash in the entry is refused even under rules where it is
        // an ordinary character in file names.
        QTest::newRow("backslash fails")
            << u"Alice (Chatlog) 2024-05-01.txt"_s << no_other << u"..\\b"_s << false << QString()
            << u"Alice (Chatlog) 2024-05-01.txt"_s << QString()
            << u"Alice (Chatlog) 2024-05-01.txt: "_s;
#ifndef Q_OS_WIN
        // The ban on backslashes covers the entered description, not the name the file already
        // has. Under Windows this name would be a path into a folder, so the row is compiled out
        // there.
        QTest::newRow("backslash in the file's own name, not under Windows")
            << u"Back\\slash (Chatlog) 2024-05-01.txt"_s << no_other << u"Raid"_s << false
            << QString() << u"Back\\slash (Chatlog) 2024-05-01 Raid.txt"_s << u"2024-05-01 Raid"_s
            << QString();
#endif
        QTest::newRow("Windows forbids a colon")
            << u"Alice (Chatlog) 2024-05-01.txt"_s << no_other << u"a:b"_s << true << QString()
            << u"Alice (Chatlog) 2024-05-01.txt"_s << QString()
            << u"Alice (Chatlog) 2024-05-01.txt: "_s;
        // File and entry are those of the row before and only the flag differs, so the refusal
        // there comes from the rules passed in.
        QTest::newRow("elsewhere a colon is fine")
            << u"Alice (Chatlog) 2024-05-01.txt"_s << no_other << u"a:b"_s << false << QString()
            << u"Alice (Chatlog) 2024-05-01 a:b.txt"_s << u"2024-05-01 a:b"_s << QString();
        QTest::newRow("existing target is not replaced")
            << u"Alice (Chatlog) 2024-05-01 A.txt"_s << u"Alice (Chatlog) 2024-05-01 B.txt"_s
            << u"B"_s << false << u"A"_s << u"Alice (Chatlog) 2024-05-01 A.txt"_s << QString()
            << u"Alice (Chatlog) 2024-05-01 A.txt: "_s;
        // b.txt and the target B.txt are two files here, so a check for an existing target must
        // not ignore case. rename() looks for "case-sensitive system" in this row's name to skip
        // it under Windows; keep those words when changing it.
        QTest::newRow("existing target differing in case, case-sensitive system")
            << u"Alice (Chatlog) 2024-05-01 A.txt"_s << u"Alice (Chatlog) 2024-05-01 b.txt"_s
            << u"B"_s << false << u"A"_s << u"Alice (Chatlog) 2024-05-01 B.txt"_s
            << u"2024-05-01 B"_s << QString();
        // The new name would have 26 + 1 + 300 + 4 = 331 characters, more than the 255 that common
        // file systems allow for one name. The copy must stay and the failure must be listed.
        QTest::newRow("name too long")
            << u"Alice (Chatlog) 2024-05-01.txt"_s << no_other << QString(300, u'x') << false
            << QString() << u"Alice (Chatlog) 2024-05-01.txt"_s << QString()
            << u"Alice (Chatlog) 2024-05-01.txt: "_s;
    }

    void rename()
    {
        QFETCH(QString, file);
        QFETCH(QString, other);
        QFETCH(QString, entered);
        QFETCH(bool, windows);
        QFETCH(QString, prefill);
        QFETCH(QString, after);
        QFETCH(QString, label);
        QFETCH(QString, error);

#ifdef Q_OS_WIN
        if (QByteArrayView(QTest::currentDataTag()).contains("case-sensitive system"))
            QSKIP("Windows file systems ignore letter case: b.txt and B.txt are one file");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        // The two files get different contents, so the checks below can tell which one ended up
        // under which name.
        write_file(path, "copy");
        if (!other.isEmpty())
            write_file(dir.filePath(other), "other");
        // In rows that fail, "after" equals "file", so the same listing check also proves that a
        // refused rename changed nothing.
        QStringList expected_names{after};
        if (!other.isEmpty())
            expected_names.append(other);
        expected_names.sort();

        QCOMPARE(rename_prefill(file_stem(file)), prefill);
        const RenameResult result = rename_copies({path}, entered, OsConventions{windows});

        // Comparing the whole listing shows that the new name is there, the old one is gone and
        // nothing else was left behind.
        QCOMPARE(listing(dir.path()), expected_names);
        QCOMPARE(read_file(dir.filePath(after)), QByteArray("copy"));
        if (!other.isEmpty())
            QCOMPARE(read_file(dir.filePath(other)), QByteArray("other"));
        if (error.isEmpty()) {
            QCOMPARE(result.errors, QStringList());
            // A success is reported with the old path, the new path and the new label; follow-up
            // code needs the old path to find its entry.
            QCOMPARE(result.renamed, (QList<RenamedCopy>{{path, dir.filePath(after), label}}));
        } else {
            QCOMPARE(result.renamed, QList<RenamedCopy>());
            QCOMPARE(result.errors.size(), 1);
            QVERIFY2(result.errors.front().startsWith(error), qPrintable(result.errors.front()));
            // A listed failure says why, unless the name had no date to keep.
            QVERIFY(result.errors.front() == file || result.errors.front().size() > error.size());
        }
    }

    void rename_descriptionCannotLeaveFolder_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("windows");

        // Appended to the name, this would lead through "Alice (Chatlog) 2024-05-01 sub" up past
        // "Alice - bearbeitet" and "b" to a/escaped.txt.
        QTest::newRow("slashes") << u"sub/../../../escaped"_s << false;
        QTest::newRow("backslashes under Windows rules") << u"sub\\..\\..\\..\\escaped"_s << true;
        QTest::newRow("backslashes elsewhere") << u"sub\\..\\..\\..\\escaped"_s << false;
    }

    // With a folder "... sub" beside the copy, "sub/../../../escaped" has a harmless last
    // component but leads out of the copy's folder; the description itself is refused.
    void rename_descriptionCannotLeaveFolder()
    {
        QFETCH(QString, entered);
        QFETCH(bool, windows);

        QTemporaryDir dir;
        // The folder lies two levels deep so that an escaped file would still land inside the
        // temporary folder, where the listings below would show it.
        const QString folder = dir.filePath(u"a/b/Alice - bearbeitet"_s);
        const QString name = u"Alice (Chatlog) 2024-05-01.txt"_s;
        QVERIFY(QDir().mkpath(folder));
        write_file(folder + u'/' + name, "copy");
        QVERIFY(QDir().mkpath(folder + u"/Alice (Chatlog) 2024-05-01 sub"_s));

        const RenameResult result =
            rename_copies({folder + u'/' + name}, entered, OsConventions{windows});
        QCOMPARE(result.renamed, QList<RenamedCopy>());
        QCOMPARE(result.errors,
                 QStringList{name + u": Dateinamen dürfen keinen Schrägstrich („/“ oder „\\“) "
                                    u"enthalten."_s});
        // The folder sorts first because the space after the date comes before the full stop of
        // ".txt".
        QCOMPARE(listing(folder), (QStringList{u"Alice (Chatlog) 2024-05-01 sub"_s, name}));
        QCOMPARE(listing(dir.path()), QStringList{u"a"_s});
        QCOMPARE(listing(dir.filePath(u"a"_s)), QStringList{u"b"_s});
    }

    // Several copies: every one is tried, failures are collected, a path given twice counts
    // once, two copies given the same name leave the second where it was, and a copy deleted
    // meanwhile is listed.
    void renameMany_collectsFailures()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(u"Alice (Chatlog) 2024-05-01 A.txt"_s);
        const QString b = dir.filePath(u"Alice (Chatlog) 2024-05-01 B.txt"_s);
        const QString notes = dir.filePath(u"notes.txt"_s);
        const QString other_day = dir.filePath(u"Alice (Chatlog) 2024-05-02.txt"_s);
        // Each file holds its own original path as content, so after the renames the content tells
        // which copy it was.
        for (const QString& p : {a, b, notes, other_day})
            write_file(p, p.toUtf8());

        // This file is never written; it stands for the copy deleted meanwhile.
        const QString gone = dir.filePath(u"Alice (Chatlog) 2024-05-03.txt"_s);
        // The order matters: "a" takes the name with "Boss" first, so "b", which has the same
        // date, finds it taken. The second "a" must be skipped, or it would add a fourth error for
        // a file no longer there.
        const RenameResult result =
            rename_copies({a, notes, a, b, gone, other_day}, u"Boss", OsConventions::host());
        const QString boss = dir.filePath(u"Alice (Chatlog) 2024-05-01 Boss.txt"_s);
        const QString boss2 = dir.filePath(u"Alice (Chatlog) 2024-05-02 Boss.txt"_s);
        QCOMPARE(result.renamed, (QList<RenamedCopy>{{a, boss, u"2024-05-01 Boss"_s},
                                                     {other_day, boss2, u"2024-05-02 Boss"_s}}));
        // Errors keep the order of the paths given: no date, target taken, file gone. other_day
        // comes last and still succeeds, so a failure does not end the run.
        QCOMPARE(result.errors.size(), 3);
        QCOMPARE(result.errors[0], u"notes.txt"_s);
        QVERIFY(result.errors[1].startsWith(u"Alice (Chatlog) 2024-05-01 B.txt: "_s));
        QVERIFY(result.errors[2].startsWith(u"Alice (Chatlog) 2024-05-03.txt: "_s));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"Alice (Chatlog) 2024-05-03 Boss.txt"_s)));
        QCOMPARE(read_file(boss), a.toUtf8());
        QCOMPARE(read_file(b), b.toUtf8());
        QCOMPARE(rename_error_text(result.errors),
                 u"Einige Dateien konnten nicht umbenannt werden:\nnotes.txt\n"_s +
                     result.errors[1] + u"\n"_s + result.errors[2]);
    }

    // The route a change of letter case takes where the file system ignores case: no file is
    // left under the temporary name, and a failed second step puts the file back.
    void renameThroughTemporary()
    {
        QTemporaryDir dir;
        const QString lower = dir.filePath(u"Alice (Chatlog) 2024-05-01 raid.txt"_s);
        const QString upper = dir.filePath(u"Alice (Chatlog) 2024-05-01 Raid.txt"_s);
        write_file(lower, "copy");
        // No value means success; a failure returns the text of the reason.
        QCOMPARE(rename_through_temporary(lower, upper), std::nullopt);
        QCOMPARE(listing(dir.path()), QStringList{u"Alice (Chatlog) 2024-05-01 Raid.txt"_s});
        QCOMPARE(read_file(upper), QByteArray("copy"));

#ifdef Q_OS_WIN
        QSKIP("Windows file systems ignore letter case: the two names cannot be two files");
#endif
        // Writing the small-letter file again occupies the target, so the second step of the
        // rename back has to fail.
        write_file(lower, "other");
        const std::optional<QString> error = rename_through_temporary(upper, lower);
        QVERIFY(error);
        QVERIFY(!error->isEmpty());
        QCOMPARE(listing(dir.path()), (QStringList{u"Alice (Chatlog) 2024-05-01 Raid.txt"_s,
                                                   u"Alice (Chatlog) 2024-05-01 raid.txt"_s}));
        QCOMPARE(read_file(upper), QByteArray("copy"));
        QCOMPARE(read_file(lower), QByteArray("other"));
    }

    void dialogTexts()
    {
        // Windows rules are named outright so that the backslash path below is split at its
        // folders on any host.
        const OsConventions win = OsConventions::windows_rules();
        QCOMPARE(rename_prompt_text({u"C:\\L\\Alice (Chatlog) 2024-05-01 Raid.txt"_s}, win),
                 u"Neue Beschreibung für:\nAlice (Chatlog) 2024-05-01 Raid"_s);
        QCOMPARE(rename_prompt_text({u"a"_s, u"b"_s, u"c"_s}, win),
                 u"Neue Beschreibung für 3 Log(s):"_s);
        QCOMPARE(rename_menu_text(1), u"Beschreibung ändern"_s);
        QCOMPARE(rename_menu_text(4), u"Beschreibung von 4 Logs ändern"_s);
    }
};

}  // namespace qm

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included below it. No
// window is needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(qm::TestArchivRename)
#include "tst_archivrename.moc"
