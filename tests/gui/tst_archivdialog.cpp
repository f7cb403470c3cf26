/*
 * Drives the archive dialog through its own buttons, fields and tree and compares the tree, the
 * data kept in memory and the index file on disk. A test first lays out log folders in a temporary
 * directory, opens the dialog on them, clicks, and waits for the workers before it looks at
 * results; checks made without that wait look at the state while a job runs. Prompts and error
 * boxes are modal, so their answers are queued before the action that opens them. The build,
 * search and refinement are also run directly on the test's thread, as the measure for what the
 * workers deliver.
 */
#include "app/mainwindow.h"
#include "archive/archivdialog.h"
#include "base/work.h"
#include "display/theme.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/popupmenu.h"
#include "support/searchpanel.h"
#include "support/testfiles.h"
#include "support/windowparts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

// Accepts the rename prompt with `entered`, keeping what it showed.
struct Prompted {
    // answer_prompt fills these by position from a braced list, so a changed order here has to be
    // followed there.
    QString title, label, prefill, style;
};
// Must be called before the action that opens the prompt. This call returns before the prompt
// exists, so what it showed comes back through the shared pointer, which the handler keeps alive.
void answer_prompt(const QString& entered, std::shared_ptr<Prompted> seen, bool accept = true)
{
    // Captured by value, because the handler runs after the arguments of this call are gone.
    on_modal(named(u"rename_prompt"_s), [entered, seen, accept](QWidget* w) {
        // The cast is unchecked; picking the widget by its name is what makes it hold.
        auto* prompt = static_cast<QInputDialog*>(w);
        *seen = {prompt->windowTitle(), prompt->labelText(), prompt->textValue(),
                 prompt->styleSheet()};
        // Comes after the values are read, so the prefill seen is the dialog's own text and not
        // `entered`.
        prompt->setTextValue(entered);
        // A rejected prompt has the new text in its field as well, so the cancel case shows that
        // the text is dropped and not merely missing.
        accept ? prompt->accept() : prompt->reject();
    });
}

// Takes the text of the dialog's "Fehler" box and closes it.
void read_error_box(std::shared_ptr<QString> text, std::shared_ptr<QString> style = {})
{
    // Like answer_prompt, this is queued before the click that leads to the box. Title and text
    // are joined with " | ", so one comparison covers both.
    on_modal(named(u"archiv_errors"_s), [text, style](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        *text = box->windowTitle() + u" | "_s + box->text();
        // The style is optional; callers that pass no pointer get the text alone.
        if (style)
            *style = box->styleSheet();
        // Closes the box, so that the code waiting behind it goes on and the test's wait for no
        // modal widget can end.
        box->accept();
    });
}

// The tree as lines: character names, and their entries indented by two spaces.
QStringList tree_lines(const QTreeWidget* tree)
{
    // A character without copies gives its name line alone, so Zed in World is one line, while Bob
    // with four copies is five.
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree->topLevelItem(i);
        out.append(top->text(0));
        for (int j = 0; j < top->childCount(); ++j)
            out.append(u"  "_s + top->child(j)->text(0));
    }
    return out;
}

// Finds an entry by the file path in its user data and not by its label, since labels change on a
// rename. Character items are not looked at. The result is null when the tree does not show the
// path, and callers use it without a check, so the path has to be in the tree at that moment.
QTreeWidgetItem* item_with_path(const QTreeWidget* tree, const QString& path)
{
    // Two levels suffice: characters on top, their copies directly below.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            if (tree->topLevelItem(i)->child(j)->data(0, Qt::UserRole).toString() == path)
                return tree->topLevelItem(i)->child(j);
    return nullptr;
}

QStringList history_texts(const ArchivDialog& d)
{
    // The qualification is needed: inside this namespace the plain name finds the function being
    // defined, which hides the panel's version.
    return qm::test::history_texts(search_panel(d));
}

// True when every button has the state `on`. Asking with false therefore means that all are
// disabled, which is stricter than negating the call with true. An empty list passes either way.
bool all_enabled(const QList<QRadioButton*>& buttons, bool on)
{
    return std::all_of(buttons.begin(), buttons.end(),
                       [on](const QRadioButton* b) { return b->isEnabled() == on; });
}

// Waits until the dialog's workers are done and the reading pane shows what was asked.
bool settled(const ArchivDialog& d)
{
    // Waiting runs the event loop, which lets results from the workers reach the dialog. It gives
    // false when the time runs out, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&d] { return d.is_idle_for_tests(); });
}

// Waits for the saved index, builds the archive and waits for the build.
bool build(ArchivDialog& d)
{
    // A new dialog first looks for its saved index. Clicking before that is over would mix the
    // load with the build.
    if (!settled(d))
        return false;
    btn_build(d)->click();
    return settled(d);
}

// Shows the dialog with every character open in the tree.
bool show_open(ArchivDialog& d)
{
    // The positions used for the tree menu come from the laid-out view, so the window has to be
    // up, and an entry under a closed character has no rectangle to click on.
    d.show();
    if (!QTest::qWaitForWindowExposed(&d))
        return false;
    tree(d)->expandAll();
    return true;
}

// Right-clicks the tree at `pos` (viewport coordinates), choosing `choose` when the menu that
// comes up has it.
test::MenuSeen tree_menu(const ArchivDialog& d, const QPoint& pos, const QString& choose = {})
{
    // Emits the signal directly in place of a mouse event. Without `choose` the menu is just read,
    // which the tests use to check its entries.
    return test::popup_menu([&] { Q_EMIT tree(d)->customContextMenuRequested(pos); }, choose);
}

// The expectations below follow the Linux rules: paths joined with "/", names ordered by code
// points (the Windows rules of both have their own tests), so the dialogs over World are given
// those rules on every system.
const OsConventions UNIX = OsConventions::unix_rules();

// Two log folders with edited copies (Bob in both), a character folder without copies, the
// character list's folder, and the index file's place.
class World {
public:
    // Builds the whole fixture on disk. Labels, counts and search hits in the tests below are
    // derived from these files, so a changed line or name here changes many expectations.
    World()
    {
        // Stops the whole run, since without the folder every later path would be meaningless.
        if (!_dir.isValid())
            qFatal("no temporary folder");
        a = _dir.filePath(u"A"_s);
        b = _dir.filePath(u"B"_s);
        // The folder "exe" is not created here, so a build that saves its index has to make it;
        // one test puts a plain file in its place.
        index = _dir.filePath(u"exe/archiv_index.json"_s);
        bob_raid = copy(a, u"Bob"_s, u"Bob (Chatlog) 2024-05-01 Raid"_s,
                        {u"[12:00] [acc] Bob: [Talk] the dragon sleeps"_s});
        // Alice speaks here in Bob's copy, so a search for the speaker finds copies under two
        // characters.
        bob_0502 = copy(a, u"Bob"_s, u"Bob (Chatlog) 2024-05-02"_s,
                        {u"[12:00] [acc] Alice: [Talk] hello Bob"_s});
        // This name has neither the "(Chatlog)" part nor a date. It is listed under its full stem,
        // falls out of every span of days and cannot be given a new description.
        bob_notes = copy(a, u"Bob"_s, u"notes"_s, {u"just notes"_s});
        alice = copy(a, u"alice"_s, u"alice (Chatlog) 2024-05-03"_s,
                     {u"[12:00] [acc] Alice: [Party] ready"_s});
        // The lines are two Dialog, one Talk, one Dialog, which gives folded runs of two and one.
        // "alice" occurs here just in a message, so a search by character passes this copy over
        // and one in "Alles" finds it.
        bob_0430 =
            copy(b, u"Bob"_s, u"Bob (Chatlog) 2024-04-30"_s,
                 {u"[12:00] [acc] Guard: [Dialog] alice waits"_s,
                  u"[12:01] [acc] Guard: [Dialog] more"_s, u"[12:02] [acc] Bob: [Talk] fine"_s,
                  u"[12:03] [acc] Guard: [Dialog] bye"_s});
        // Zed's folder is empty but still gives a character in a fresh build. The folder below it
        // lacks the " - bearbeitet" ending and must give none.
        QDir().mkpath(a + u"/_Bearbeitete_Logs/Zed - bearbeitet"_s);
        QDir().mkpath(a + u"/_Bearbeitete_Logs/Charakterliste"_s);
        // An HTML file with the stem of a real copy; it must not appear as a second entry.
        write(a + u"/_Bearbeitete_Logs/Bob - bearbeitet/Bob (Chatlog) 2024-05-02.html"_s, {});
    }

    // Joins the name to the temporary folder and creates nothing, so it also serves for paths that
    // are meant not to exist.
    QString path(const QString& relative) const { return _dir.filePath(relative); }

    // Creates the parent folders and replaces what the file held. An empty list gives an empty
    // file, which the tests use to block a path where a folder is expected. No line end follows
    // the last line.
    static void write(const QString& file, const QStringList& lines)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture file");
        f.write(lines.join(u'\n').toUtf8());
    }

    // Writes one edited copy where the archive looks for it and returns its path. For folder A,
    // character Bob and stem "notes" that is A/_Bearbeitete_Logs/Bob - bearbeitet/notes.txt. It is
    // static because RandomArchiv lays out its copies with it too.
    static QString copy(const QString& log_folder, const QString& character, const QString& stem,
                        const QStringList& lines)
    {
        const QString file = log_folder + u"/_Bearbeitete_Logs/"_s + character +
                             u" - bearbeitet/"_s + stem + u".txt"_s;
        write(file, lines);
        return file;
    }

    // The archive as a build of A then B gives it.
    ArchivData built() const
    {
        // The order matters, as lists are compared position by position. Bob's copies from A come
        // first, so B's 2024-04-30 stands last although it is the earliest day. "Zed" precedes
        // "alice" because capitals have the lower code points.
        ArchivData data;
        data.characters = {
            {u"Bob"_s,
             {{u"2024-05-01 Raid"_s, bob_raid},
              {u"2024-05-02"_s, bob_0502},
              {u"notes"_s, bob_notes},
              {u"2024-04-30"_s, bob_0430}}},
            {u"Zed"_s, {}},
            {u"alice"_s, {{u"2024-05-03"_s, alice}}},
        };
        return data;
    }

    // The index bytes as they must be for `data`, with the time the file holds.
    QByteArray expected_index(const ArchivData& data) const
    {
        // The time of the build cannot be known beforehand, so it is taken from the file and
        // everything else is written anew from `data`. A comparison then checks all other bytes of
        // the index.
        const QByteArray bytes = read_file(index);
        const std::optional<ArchivIndex> parsed = parse_archiv_index(bytes);
        // An index that cannot be parsed gives a text that no index has, so the caller's
        // comparison fails with a readable message and the empty optional is not touched.
        return parsed ? archiv_index_text(parsed->built, data, UNIX) : QByteArray("<unreadable>");
    }

    // Public so that tests can pass them on as they are: the two log folders and the index path,
    // then the paths of the five copies.
    QString a, b, index;
    QString bob_raid, bob_0502, bob_notes, alice, bob_0430;

private:
    // Removes the files when the World goes. Tests declare the World before the dialog, so the
    // dialog is destroyed first and never outlives its folders.
    QTemporaryDir _dir;
};

// Two log folders full of copies with random speakers and messages, some characters in both.
struct RandomArchiv {
    QTemporaryDir dir;
    QStringList folders;

    explicit RandomArchiv(int copies, int lines_per_copy = 40)
    {
        // The fixed seed gives the same copies on every run, so a failure can be repeated.
        QRandomGenerator rng(7);
        const QStringList names{u"Alice"_s, u"Bob"_s, u"Cyra"_s, u"Dûn"_s, u"Ember"_s};
        const QStringList words{u"drache"_s, u"Gold"_s, u"Ärger"_s, u"schwert"_s,
                                u"tor"_s,    u"Brom"_s, u"a.b*c"_s, u"Nebel"_s};
        // Dialog is among the channels so that the random copies hold such lines as well.
        const QStringList channels{u"Talk"_s, u"Party"_s, u"Dialog"_s};
        folders = {dir.filePath(u"L1"_s), dir.filePath(u"L2"_s)};
        // Five names over two folders: copy 0 is Alice in L1 and copy 5 is Alice in L2, so from
        // six copies on a character is found in both and has to be merged.
        for (int c = 0; c < copies; ++c) {
            QStringList lines;
            for (int i = 0; i < lines_per_copy; ++i) {
                const QString who = names[rng.bounded(qsizetype(names.size()))];
                QString text;
                for (int k = 0; k < 3; ++k)
                    text += words[rng.bounded(qsizetype(words.size()))] + u' ';
                lines.append(u"[10:%1] [acc] %2: [%3] %4"_s.arg(i % 60, 2, 10, QChar(u'0'))
                                 .arg(who, channels[rng.bounded(qsizetype(channels.size()))],
                                      text.trimmed()));
            }
            // The running number in the name keeps copies apart that share folder and character:
            // copies 0 and 10 are both Alice in L1 and would otherwise overwrite each other.
            World::copy(folders[c % 2], names[c % names.size()],
                        u"%1 (Chatlog) 2024-05-%2"_s.arg(names[c % names.size()])
                            .arg(c + 1, 2, 10, QChar(u'0')),
                        lines);
        }
    }
};

}  // namespace

// Each test makes its own folders and dialog, so no test depends on what another one left behind.
// Slots ending in _data supply the rows for the slot of the same name.
class TestArchivDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Opening the dialog without an index must neither build nor save anything: the folders are
    // known, but the tree stays empty until the button is pressed.
    void startState_withoutIndex()
    {
        World w;
        ArchivDialog d({w.a}, nullptr, w.index, UNIX);
        QVERIFY(settled(d));

        QCOMPARE(d.windowTitle(), u"Archiv \u2013 Bearbeitete Logs"_s);
        QCOMPARE(d.size(), QSize(1200, 820));
        QCOMPARE(btn_build(d)->text(), u"🔄  Archiv erstellen"_s);
        QVERIFY(btn_build(d)->isEnabled());
        QCOMPARE(lbl_info(d)->text(), u"Noch kein Archiv erstellt."_s);
        QVERIFY(!search_input(d)->isEnabled());
        // The reset stays available even with nothing to reset, unlike the search controls around
        // it.
        QVERIFY(btn_reset(d)->isEnabled());
        QVERIFY(!btn_search(d)->isEnabled());
        QVERIFY(all_enabled(mode_buttons(d), false));
        QCOMPARE(search_panel(d)->mode(), SearchMode::Character);
        QVERIFY(!refine_input(d)->isEnabled());
        QVERIFY(!btn_refine(d)->isEnabled());
        QVERIFY(all_enabled(refine_mode_buttons(d), false));
        // The two mode groups start differently: the search with the speakers, the refinement with
        // everything.
        QCOMPARE(search_panel(d)->refine_mode(), SearchMode::All);
        QCOMPARE(btn_refine(d)->text(), u"↳  Verfeinern"_s);
        QCOMPARE(lbl_status(d)->text(), QString());
        QCOMPARE(history_buttons(search_panel(d)).size(), 0);
        QCOMPARE(tree(d)->topLevelItemCount(), 0);
        QVERIFY(tree(d)->isHeaderHidden());
        QCOMPARE(tree(d)->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view(d)->plain_text_for_tests(), u"Archiv erstellen und Eintrag wählen."_s);
        QVERIFY(!QFile::exists(w.index));

        // Without archive data a search does nothing, even with the field filled and asked for
        // past the closed controls.
        search_input(d)->setText(u"alice"_s);
        // A click on the disabled button would do nothing by itself. The signal gets past it and
        // reaches the dialog's own check for missing data.
        Q_EMIT search_panel(d)->search_requested();
        QVERIFY(settled(d));
        QCOMPARE(lbl_status(d)->text(), QString());
        QCOMPARE(d.search_for_tests().history().size(), 0);
    }

    void build_fromTwoLogFolders()
    {
        World w;
        // The third folder does not exist. It adds nothing to the tree and must not keep the other
        // two from being read.
        ArchivDialog d({w.a, w.b, w.path(u"missing"_s)}, nullptr, w.index, UNIX);
        QVERIFY(build(d));

        QCOMPARE(tree_lines(tree(d)),
                 QStringList({u"Bob"_s, u"  2024-05-01 Raid"_s, u"  2024-05-02"_s, u"  notes"_s,
                              u"  2024-04-30"_s, u"Zed"_s, u"alice"_s, u"  2024-05-03"_s}));
        const QTreeWidgetItem* bob = tree(d)->topLevelItem(0);
        // Characters and entries differ in colour, and just the entries carry a path; the empty
        // path is what tells a character item from a copy.
        QCOMPARE(bob->foreground(0).color(), QColor(u"#c8a84b"_s));
        QVERIFY(bob->data(0, Qt::UserRole).toString().isEmpty());
        QCOMPARE(bob->child(0)->foreground(0).color(), QColor(u"#e6e6e6"_s));
        QCOMPARE(bob->child(3)->data(0, Qt::UserRole).toString(), w.bob_0430);
        QVERIFY(!bob->isExpanded());
        QVERIFY(tree(d)->selectedItems().isEmpty());

        QCOMPARE(d.archiv_data_for_tests(), w.built());
        QCOMPARE(read_file(w.index), w.expected_index(w.built()));
        // Reading through the optional is possible here because the comparison before it fails on
        // an index that cannot be parsed, and a failed comparison ends the test.
        const QString built = parse_archiv_index(read_file(w.index))->built;
        // Zed counts as a character although he has no copies: three characters, and 3 + 1 + 1
        // logs.
        QCOMPARE(lbl_info(d)->text(), u"Archiv vom "_s + built + u" \u2013 3 Charaktere, 5 Logs"_s);
        QVERIFY(search_input(d)->isEnabled());
        QVERIFY(btn_search(d)->isEnabled());
        QVERIFY(all_enabled(mode_buttons(d), true));
        QVERIFY(!refine_input(d)->isEnabled());

        // A new dialog finds the saved archive, without the character that has no copies.
        ArchivDialog again({}, nullptr, w.index, UNIX);
        // This dialog gets no log folders at all, so whatever it shows can come from the index
        // alone.
        QVERIFY(settled(again));
        QCOMPARE(lbl_info(again)->text(),
                 u"Archiv vom "_s + built + u" \u2013 2 Charaktere, 5 Logs"_s);
        QCOMPARE(tree(again)->topLevelItemCount(), 2);
        QVERIFY(btn_search(again)->isEnabled());
    }

    // Two independent failures, one while reading and one while saving, have to end up in a single
    // box, and neither may stop the rest of the build.
    void build_failuresInOneBox()
    {
        World w;
        // A file where the edited-logs folder of C should be, and one where the index's folder
        // should be.
        World::write(w.path(u"C/_Bearbeitete_Logs"_s), {});
        // With a file of this name in the way, the index's folder cannot be created and saving
        // fails.
        World::write(w.path(u"exe"_s), {});
        ArchivDialog d({w.a, w.path(u"C"_s)}, nullptr, w.index, UNIX);
        QVERIFY(settled(d));

        auto text = std::make_shared<QString>();
        auto style = std::make_shared<QString>();
        // Has to stand before the click: the box is modal and would wait for an answer that nobody
        // gives.
        read_error_box(text, style);
        btn_build(d)->click();
        QVERIFY(settled(d));
        QTRY_VERIFY(!qApp->activeModalWidget());

        // Just the start is compared; the reason after the colon is left open. The path in it ends
        // in the blocked folder, so the message names the exact place.
        QVERIFY2(text->startsWith(u"Fehler | Einige Ordner konnten nicht gelesen werden:\n"_s +
                                  w.path(u"C/_Bearbeitete_Logs: "_s)),
                 qPrintable(*text));
        QVERIFY2(text->contains(u"\n\nDer Archiv-Index konnte nicht gespeichert werden:\n"_s),
                 qPrintable(*text));
        QCOMPARE(*style, STYLE + GOLD_BUTTON_RULE);
        // What could be read is shown.
        QCOMPARE(tree(d)->topLevelItemCount(), 3);
        QVERIFY(btn_search(d)->isEnabled());
    }

    void load_saved_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QStringList>("tree");
        // The index holds three entries. Two point to files that do not exist, and Ghost has no
        // other, so one character with one log remains.
        QTest::newRow("readable, gone entry left out")
            << QByteArray() << u"Archiv vom 2024-05-01 20:15 \u2013 1 Charaktere, 1 Logs"_s
            << QStringList({u"Bob"_s, u"  Raid label"_s});
        QTest::newRow("byte-order mark: as without index")
            << QByteArray("\xEF\xBB\xBF") << u"Noch kein Archiv erstellt."_s << QStringList();
    }
    void load_saved()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QString, info);
        QFETCH(QStringList, tree);
        World w;
        ArchivData stored;
        stored.characters = {
            {u"Bob"_s, {{u"Raid label"_s, w.bob_raid}, {u"gone"_s, w.path(u"A/gone.txt"_s)}}},
            {u"Ghost"_s, {{u"gone"_s, w.path(u"A/ghost.txt"_s)}}}};
        // Used here for creating the folder and the file. The content follows through a plain
        // QFile, so that the prefix reaches the disk byte for byte.
        World::write(w.index, {});
        QFile f(w.index);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(prefix + archiv_index_text(u"2024-05-01 20:15", stored, OsConventions::host()));
        f.close();

        ArchivDialog d({}, nullptr, w.index, UNIX);
        QVERIFY(settled(d));
        QCOMPARE(lbl_info(d)->text(), info);
        // The fetched column is also called `tree` and hides the helper of that name, hence the
        // qualified call.
        QCOMPARE(tree_lines(test::tree(d)), tree);
        // The controls follow from the data: a row that expects an empty tree expects them closed.
        QCOMPARE(btn_search(d)->isEnabled(), !tree.isEmpty());
        QCOMPARE(search_input(d)->isEnabled(), !tree.isEmpty());
    }

    void rename_oneCopyThroughTheTreeMenu()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, UNIX);
        QVERIFY(build(d));
        QVERIFY(show_open(d));
        // The pointer is used again after the rename, which holds because the rename changes the
        // item in place and does not fill the tree anew.
        QTreeWidgetItem* raid = item_with_path(tree(d), w.bob_raid);
        const QPoint pos = tree(d)->visualItemRect(raid).center();

        const test::MenuSeen menu = tree_menu(d, pos);
        QCOMPARE(menu.texts,
                 QStringList({u"Im Log-Viewer öffnen"_s, u"---"_s, u"Beschreibung ändern"_s,
                              u"---"_s, u"Alle aufklappen"_s, u"Alle einklappen"_s}));
        QCOMPARE(menu.style, MENU_STYLE);

        // Cancelled: nothing changes.
        auto seen = std::make_shared<Prompted>();
        // Taken before the cancelled attempt; equal bytes afterwards show that the index was not
        // even written with a new time inside.
        const QByteArray before = read_file(w.index);
        answer_prompt(u"Boss"_s, seen, false);
        tree_menu(d, pos, u"Beschreibung ändern"_s);
        QTRY_VERIFY(!qApp->activeModalWidget());
        // Proves that the prompt did come up. Without this, the unchanged files below would also
        // fit a menu choice that did nothing.
        QCOMPARE(seen->title, u"Beschreibung ändern"_s);
        QVERIFY(QFile::exists(w.bob_raid));
        QCOMPARE(read_file(w.index), before);

        // The spaces around the text are to be trimmed: "  Boss  " becomes the label "2024-05-01
        // Boss" and the file name ends in "Boss.txt".
        answer_prompt(u"  Boss  "_s, seen);
        tree_menu(d, pos, u"Beschreibung ändern"_s);
        QTRY_VERIFY(!qApp->activeModalWidget());
        QCOMPARE(seen->title, u"Beschreibung ändern"_s);
        QCOMPARE(seen->label, u"Neue Beschreibung für:\nBob (Chatlog) 2024-05-01 Raid"_s);
        // The prompt offers just the part behind the date, while its label names the whole stem.
        QCOMPARE(seen->prefill, u"Raid"_s);
        QCOMPARE(seen->style, STYLE + GOLD_BUTTON_RULE);

        const QString boss =
            w.a + u"/_Bearbeitete_Logs/Bob - bearbeitet/Bob (Chatlog) 2024-05-01 Boss.txt"_s;
        QVERIFY(QFile::exists(boss));
        QVERIFY(!QFile::exists(w.bob_raid));
        QCOMPARE(raid->text(0), u"2024-05-01 Boss"_s);
        QCOMPARE(raid->data(0, Qt::UserRole).toString(), boss);
        // Starts from the full archive and replaces one entry, so the comparison also shows that
        // the other entries were left alone.
        ArchivData expected = w.built();
        expected.characters[0].entries[0] = {u"2024-05-01 Boss"_s, boss};
        QCOMPARE(d.archiv_data_for_tests(), expected);
        QCOMPARE(read_file(w.index), w.expected_index(expected));

        // Over a character item only the two last entries are offered.
        QCOMPARE(tree_menu(d, tree(d)->visualItemRect(tree(d)->topLevelItem(0)).center()).texts,
                 QStringList({u"Alle aufklappen"_s, u"Alle einklappen"_s}));
    }

    void rename_severalCopies_failureListed()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, UNIX);
        QVERIFY(build(d));
        QVERIFY(show_open(d));
        // Two of these can be renamed and "notes" cannot; they come from both log folders.
        for (const QString& path : {w.bob_0502, w.bob_notes, w.bob_0430})
            item_with_path(tree(d), path)->setSelected(true);
        tree(d)->topLevelItem(0)->setSelected(true);  // a character item does not count

        auto seen = std::make_shared<Prompted>();
        auto errors = std::make_shared<QString>();
        // Both answers are queued before the menu opens, since the prompt and then the error box
        // follow from the one choice.
        answer_prompt(u"Treffen"_s, seen);
        read_error_box(errors);
        const QString rename = u"Beschreibung von 3 Logs ändern"_s;
        // The click goes to an item that is part of the selection, and the menu entry counts the
        // three selected copies.
        const test::MenuSeen menu = tree_menu(
            d, tree(d)->visualItemRect(item_with_path(tree(d), w.bob_0430)).center(), rename);
        QVERIFY2(menu.texts.contains(rename), qPrintable(menu.texts.join(u'|')));
        QTRY_VERIFY(!qApp->activeModalWidget());

        QCOMPARE(seen->label, u"Neue Beschreibung für 3 Log(s):"_s);
        // The failure is reported by file name, and it stops neither the copy before it nor the
        // one after it.
        QCOMPARE(*errors, u"Fehler | Einige Dateien konnten nicht umbenannt werden:\nnotes.txt"_s);
        QCOMPARE(
            tree_lines(tree(d)),
            QStringList({u"Bob"_s, u"  2024-05-01 Raid"_s, u"  2024-05-02 Treffen"_s, u"  notes"_s,
                         u"  2024-04-30 Treffen"_s, u"Zed"_s, u"alice"_s, u"  2024-05-03"_s}));
        // The renamed copy stays in its own log folder B and does not move to the first one.
        const QString moved = w.b + u"/_Bearbeitete_Logs/Bob - bearbeitet/"_s +
                              u"Bob (Chatlog) 2024-04-30 Treffen.txt"_s;
        QVERIFY(QFile::exists(moved));
        QVERIFY(QFile::exists(w.bob_notes));
        QCOMPARE(read_file(w.index), w.expected_index(d.archiv_data_for_tests()));
        // Position 3 as before: a rename changes label and path but does not sort the entries
        // again.
        QCOMPARE(d.archiv_data_for_tests().characters[0].entries[3].path, moved);
    }

    // A path is held in several places at once: the whole data, the search's pool, its history
    // steps, the cache of read copies and the index file. One left behind would point to a file
    // that is gone.
    void rename_whileSearchResultShown_followsEverywhere()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, UNIX);
        QVERIFY(build(d));
        search_input(d)->setText(u"ALICE"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(tree_lines(tree(d)),
                 QStringList({u"Bob"_s, u"  2024-05-02"_s, u"alice"_s, u"  2024-05-03"_s}));
        // Sets up the later check: the search has read this copy, so its content sits in the cache
        // under the old path.
        QVERIFY(d.content_cache_for_tests().contains(w.bob_0502));

        auto seen = std::make_shared<Prompted>();
        answer_prompt(u"Treffen"_s, seen);
        QVERIFY(show_open(d));
        const test::MenuSeen menu =
            tree_menu(d, tree(d)->visualItemRect(item_with_path(tree(d), w.bob_0502)).center(),
                      u"Beschreibung ändern"_s);
        QVERIFY2(menu.texts.contains(u"Beschreibung ändern"_s), qPrintable(menu.texts.join(u'|')));
        QTRY_VERIFY(!qApp->activeModalWidget());

        const QString moved = w.a + u"/_Bearbeitete_Logs/Bob - bearbeitet/"_s +
                              u"Bob (Chatlog) 2024-05-02 Treffen.txt"_s;
        const ArchivEntry renamed{u"2024-05-02 Treffen"_s, moved};
        QCOMPARE(tree_lines(tree(d)),
                 QStringList({u"Bob"_s, u"  2024-05-02 Treffen"_s, u"alice"_s, u"  2024-05-03"_s}));
        ArchivData expected = w.built();
        expected.characters[0].entries[1] = renamed;
        QCOMPARE(d.archiv_data_for_tests(), expected);
        QCOMPARE(read_file(w.index), w.expected_index(expected));
        // The pool is what a refinement reads next, and the history step is what its button brings
        // back; both need the new path.
        QCOMPARE(d.search_for_tests().pool()->characters[0].entries, QList<ArchivEntry>{renamed});
        QCOMPARE(d.search_for_tests().history()[0].data.characters[0].entries,
                 QList<ArchivEntry>{renamed});
        // The content moves to the new key; the old one must not linger.
        QVERIFY(d.content_cache_for_tests().contains(moved));
        QVERIFY(!d.content_cache_for_tests().contains(w.bob_0502));

        btn_reset(d)->click();
        // The whole tree is filled from the data again, so this shows that the new label is there
        // and not just in the item on screen.
        QCOMPARE(tree(d)->topLevelItem(0)->child(1)->text(0), renamed.label);

        // A build lets every copy read so far go.
        QVERIFY(build(d));
        QCOMPARE(d.content_cache_for_tests().size(), 0);
    }

    void search_refine_restore_reset()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, UNIX);
        QVERIFY(build(d));
        const QStringList whole = tree_lines(tree(d));

        // Spaces and capitals are evened out before the search, which is why the step below reads
        // "alice".
        search_input(d)->setText(u"  ALICE "_s);
        QTest::keyClick(search_input(d), Qt::Key_Return);
        QVERIFY(settled(d));
        const QStringList alice_result{u"Bob"_s, u"  2024-05-02"_s, u"alice"_s, u"  2024-05-03"_s};
        QCOMPARE(tree_lines(tree(d)), alice_result);
        QCOMPARE(lbl_status(d)->text(), u"2 Treffer"_s);
        QCOMPARE(history_texts(d), QStringList{u"  alice  (2)"_s});
        // A search with hits empties its field; one without hits leaves the text for correction,
        // as checked further down.
        QCOMPARE(search_input(d)->text(), QString());
        QVERIFY(refine_input(d)->isEnabled());
        QVERIFY(btn_refine(d)->isEnabled());
        QVERIFY(all_enabled(refine_mode_buttons(d), true));

        // A refinement without hits is not a step: the result, the history and the typed text all
        // stay.
        refine_input(d)->setText(u"zzz"_s);
        btn_refine(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(lbl_status(d)->text(), u"Keine Treffer."_s);
        QCOMPARE(tree_lines(tree(d)), alice_result);
        QCOMPARE(history_texts(d), QStringList{u"  alice  (2)"_s});
        QCOMPARE(refine_input(d)->text(), u"zzz"_s);

        // Just alice's copy has "ready", said in its Party line, so the two hits shrink to one and
        // a second step is added.
        refine_input(d)->setText(u"READY"_s);
        QTest::keyClick(refine_input(d), Qt::Key_Return);
        QVERIFY(settled(d));
        QCOMPARE(tree_lines(tree(d)), QStringList({u"alice"_s, u"  2024-05-03"_s}));
        QCOMPARE(history_texts(d), QStringList({u"  alice  (2)"_s, u"  ready  (1)"_s}));
        QCOMPARE(lbl_status(d)->text(), u"1 Treffer"_s);
        QCOMPARE(refine_input(d)->text(), QString());

        // Restoring from the first button drops the later step.
        history_buttons(search_panel(d)).value(0)->click();
        QCOMPARE(history_texts(d), QStringList{u"  alice  (2)"_s});
        QCOMPARE(tree_lines(tree(d)), alice_result);
        QCOMPARE(lbl_status(d)->text(), u"2 Treffer"_s);

        // A search without hits ends the search but keeps the tree and the refinement controls.
        search_input(d)->setText(u"nomatch"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(lbl_status(d)->text(), u"Keine Treffer."_s);
        QCOMPARE(history_texts(d), QStringList());
        QCOMPARE(tree_lines(tree(d)), alice_result);
        QCOMPARE(search_input(d)->text(), u"nomatch"_s);
        QVERIFY(btn_refine(d)->isEnabled());
        // "ready" occurs in a copy that the tree still shows, yet there are no hits: the failed
        // search left nothing to refine, and the tree alone does not count as a result.
        refine_input(d)->setText(u"ready"_s);
        btn_refine(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(lbl_status(d)->text(), u"Keine Treffer."_s);
        QCOMPARE(tree_lines(tree(d)), alice_result);

        // "Alles" also looks at the messages: the Dialog line "alice waits" counts.
        mode_buttons(d)[2]->setChecked(true);
        search_input(d)->setText(u"alice"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        // The three are Alice speaking in Bob's 2024-05-02, the Dialog message in 2024-04-30, and
        // her own copy.
        QCOMPARE(lbl_status(d)->text(), u"3 Treffer"_s);
        QCOMPARE(tree_lines(tree(d)), QStringList({u"Bob"_s, u"  2024-05-02"_s, u"  2024-04-30"_s,
                                                   u"alice"_s, u"  2024-05-03"_s}));

        refine_input(d)->setText(u"left over"_s);
        btn_reset(d)->click();
        QCOMPARE(tree_lines(tree(d)), whole);
        QCOMPARE(history_texts(d), QStringList());
        QCOMPARE(lbl_status(d)->text(), QString());
        QCOMPARE(refine_input(d)->text(), QString());
        QVERIFY(!refine_input(d)->isEnabled());
        QVERIFY(!btn_refine(d)->isEnabled());
        QVERIFY(all_enabled(refine_mode_buttons(d), false));
        // The reset clears texts, steps and the refinement but leaves the chosen search mode.
        QCOMPARE(search_panel(d)->mode(), SearchMode::All);
        QVERIFY(btn_search(d)->isEnabled());
    }

    // The days beside the search narrow the tree while no search is shown, and every search;
    // a refinement keeps the days of its search.
    void daySpan_narrowsTreeAndSearch()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, UNIX);
        QVERIFY(build(d));
        const QStringList whole = tree_lines(tree(d));

        // Both ends included; "notes" has no date, Zed no copies, alice's day lies after.
        choose_days(search_panel(d), u"Zeitraum\u2026"_s, QDate(2024, 5, 1), QDate(2024, 5, 2));
        // Characters without a copy in the span vanish from the tree altogether, not just their
        // entries.
        const QStringList may_1_2{u"Bob"_s, u"  2024-05-01 Raid"_s, u"  2024-05-02"_s};
        QCOMPARE(tree_lines(tree(d)), may_1_2);
        QCOMPARE(lbl_status(d)->text(), QString());

        // "alice" in "Alles" is in three copies, only one of them in the span.
        mode_buttons(d)[2]->setChecked(true);
        search_input(d)->setText(u"alice"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(tree_lines(tree(d)), (QStringList{u"Bob"_s, u"  2024-05-02"_s}));
        // The step carries its days in its text, so it stays clear which span it belongs to after
        // other days are chosen.
        QCOMPARE(history_texts(d),
                 QStringList{u"  alice  (1) \u00b7 01.05.2024\u201302.05.2024"_s});

        // Other days chosen now change neither the result shown nor its refinement.
        choose_days(search_panel(d), u"Alle Tage"_s);
        QCOMPARE(tree_lines(tree(d)), (QStringList{u"Bob"_s, u"  2024-05-02"_s}));
        refine_input(d)->setText(u"hello"_s);
        btn_refine(d)->click();
        QVERIFY(settled(d));
        // The refined step has the days of the search it came from, although "Alle Tage" is chosen
        // by now.
        QCOMPARE(history_texts(d).last(), u"  hello  (1) \u00b7 01.05.2024\u201302.05.2024"_s);

        // A reset shows the archive of the days chosen now.
        btn_reset(d)->click();
        QCOMPARE(tree_lines(tree(d)), whole);
        // A span of one day, with both ends the same, still includes that day.
        choose_days(search_panel(d), u"Zeitraum\u2026"_s, QDate(2024, 4, 30), QDate(2024, 4, 30));
        QCOMPARE(tree_lines(tree(d)), (QStringList{u"Bob"_s, u"  2024-04-30"_s}));

        // Days without copies: while a search is shown, a search of them reads nothing and
        // leaves the step shown; without one, the tree is empty and the status says why.
        mode_buttons(d)[1]->setChecked(true);
        search_input(d)->setText(u"fine"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        const QStringList step{u"  fine  (1) \u00b7 30.04.2024\u201330.04.2024"_s};
        QCOMPARE(history_texts(d), step);
        choose_days(search_panel(d), u"Zeitraum\u2026"_s, QDate(2023, 1, 1), QDate(2023, 1, 31));
        // Remembered so that the last check can show that no further copy was read.
        const qsizetype read_before = d.content_cache_for_tests().size();
        search_input(d)->setText(u"alice"_s);
        btn_search(d)->click();
        // Checked right after the click and without waiting, which shows that no job was started
        // at all.
        QCOMPARE(d.working(), ArchivDialog::Work::None);
        QCOMPARE(lbl_status(d)->text(), u"Keine Dateien im Zeitraum."_s);
        QCOMPARE(history_texts(d), step);
        QCOMPARE(tree_lines(tree(d)), (QStringList{u"Bob"_s, u"  2024-04-30"_s}));
        // The step goes, but the chosen days stay, so the tree has no copy of January 2023 to
        // show.
        btn_reset(d)->click();
        QCOMPARE(tree_lines(tree(d)), QStringList());
        QCOMPARE(lbl_status(d)->text(), u"Keine Dateien im Zeitraum."_s);
        QCOMPARE(d.content_cache_for_tests().size(), read_before);
    }

    // Enter in "Suchen..." or "Verfeinern..." searches or refines and nothing more: the archive
    // is not built again (which would drop the search and rewrite the index), and no history
    // step is restored, whatever had the focus before.
    void enterInFields_pressesNoButton()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, OsConventions::host());
        d.show();
        // Key presses go by focus, and focus needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QVERIFY(settled(d));
        btn_build(d)->click();
        QVERIFY(settled(d));
        // Set up after the wanted build, so any click counted here was set off by Enter.
        QSignalSpy built(btn_build(d), &QPushButton::clicked);
        // With the file gone, an unwanted build would betray itself by writing it again.
        QFile::remove(w.index);

        search_input(d)->setFocus();
        search_input(d)->setText(u"alice"_s);
        QTest::keyClick(search_input(d), Qt::Key_Return);
        QVERIFY(settled(d));
        QCOMPARE(history_texts(d), QStringList{u"  alice  (2)"_s});
        // A history button that had the focus is not pressed by Enter in the field either.
        auto* step = history_buttons(search_panel(d)).value(0);
        QSignalSpy restored(step, &QPushButton::clicked);
        // Puts the focus on the button and straight on to the field, so that the button is the
        // widget focused last before Enter is pressed.
        step->setFocus();
        refine_input(d)->setFocus();
        refine_input(d)->setText(u"ready"_s);
        // Enter on the number pad is a key of its own beside Return, and the field has to take
        // both.
        QTest::keyClick(refine_input(d), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(settled(d));
        QCOMPARE(history_texts(d), QStringList({u"  alice  (2)"_s, u"  ready  (1)"_s}));
        QTest::keyClick(refine_input(d), Qt::Key_Return);  // empty field: refines nothing
        QVERIFY(settled(d));

        QCOMPARE(built.count(), 0);
        QCOMPARE(restored.count(), 0);
        QVERIFY(!QFile::exists(w.index));
        QCOMPARE(history_texts(d), QStringList({u"  alice  (2)"_s, u"  ready  (1)"_s}));
        QCOMPARE(tree_lines(tree(d)), QStringList({u"alice"_s, u"  2024-05-03"_s}));
    }

    void click_showsCopyWithDialogRunsFolded()
    {
        World w;
        ArchivDialog d({w.a, w.b}, nullptr, w.index, UNIX);
        QVERIFY(build(d));
        QTreeWidgetItem* item = item_with_path(tree(d), w.bob_0430);
        // The signal stands in for a mouse click, so the window need not be shown.
        Q_EMIT tree(d)->itemClicked(item, 0);
        QVERIFY(settled(d));
        // The copy's stem is the heading. The account is left out of the lines, and the two Dialog
        // runs become one note each, with 2 and 1 as their counts.
        QCOMPARE(view(d)->plain_text_for_tests(), u"Bob (Chatlog) 2024-04-30\n"
                                                  u"—— [2 Dialog-Zeile(n) ausgeblendet] ——\n"
                                                  u"[12:02] Bob [Talk] fine\n"
                                                  u"—— [1 Dialog-Zeile(n) ausgeblendet] ——"_s);

        // A character item changes nothing; the copy is read anew on every click.
        Q_EMIT tree(d)->itemClicked(tree(d)->topLevelItem(0), 0);
        QVERIFY(settled(d));
        QVERIFY(view(d)->plain_text_for_tests().contains(u"fine"_s));
        // The file changes behind the dialog's back; the next click has to show the new line and
        // not a remembered text.
        World::write(w.bob_0430, {u"[12:05] [acc] Bob: [Talk] changed"_s});
        Q_EMIT tree(d)->itemClicked(item, 0);
        QVERIFY(settled(d));
        QCOMPARE(view(d)->plain_text_for_tests(),
                 u"Bob (Chatlog) 2024-04-30\n[12:05] Bob [Talk] changed"_s);
        QFile::remove(w.bob_0430);
        Q_EMIT tree(d)->itemClicked(item, 0);
        QVERIFY(settled(d));
        // A copy that has vanished leaves just its heading in the view, with none of the old
        // lines.
        QCOMPARE(view(d)->plain_text_for_tests(), u"Bob (Chatlog) 2024-04-30"_s);
    }

    // The build, search and refinement on workers give exactly what the same steps give when
    // run straight through on this thread.
    void workers_sameResultsAsSynchronous_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("refine_mode");
        QTest::addColumn<QString>("refinement");
        QTest::newRow("speakers, then messages")
            << u"Charakter"_s << u"ALICE"_s << u"Text"_s << u"drache"_s;
        QTest::newRow("messages with pattern signs")
            << u"Text"_s << u"a.b*c"_s << u"Alles"_s << u"dûn"_s;
        QTest::newRow("both, non-ASCII")
            << u"Alles"_s << u"ärger"_s << u"Charakter"_s << u"Ember"_s;
        // Nothing in the random copies contains this word, so the refinement behind it runs on a
        // search without hits. That case has to match the direct run too.
        QTest::newRow("no hits") << u"Alles"_s << u"nirgends"_s << u"Alles"_s << u"tor"_s;
    }
    void workers_sameResultsAsSynchronous()
    {
        QFETCH(QString, mode);
        QFETCH(QString, term);
        QFETCH(QString, refine_mode);
        QFETCH(QString, refinement);
        RandomArchiv r(30);
        const QString index = r.dir.filePath(u"exe/archiv_index.json"_s);
        ArchivDialog d(r.folders, nullptr, index, OsConventions::host());
        QVERIFY(build(d));

        // The same archive built directly, without the dialog, as the starting point for the
        // expected steps.
        const ArchivData whole = build_archiv(r.folders, OsConventions::host()).data;
        QCOMPARE(d.archiv_data_for_tests(), whole);
        ArchivSearch expected;
        ContentCache cache;
        // The rows name the modes as the radios show them.
        expected.search(term, search_mode_from(mode).value(), whole, cache);
        expected.refine(refinement, search_mode_from(refine_mode).value(), cache);

        // Checking the match unchecks the others of its group, so the order in which the buttons
        // are visited does not matter.
        for (QRadioButton* b : mode_buttons(d))
            b->setChecked(b->text() == mode);
        for (QRadioButton* b : refine_mode_buttons(d))
            b->setChecked(b->text() == refine_mode);
        search_input(d)->setText(term);
        btn_search(d)->click();
        QVERIFY(settled(d));
        refine_input(d)->setText(refinement);
        btn_refine(d)->click();
        QVERIFY(settled(d));

        // The sizes come first, because the loop reads both histories at the same position.
        QCOMPARE(d.search_for_tests().history().size(), expected.history().size());
        for (qsizetype i = 0; i < expected.history().size(); ++i) {
            const ArchivSearchStep& got = d.search_for_tests().history()[i];
            const ArchivSearchStep& want = expected.history()[i];
            QCOMPARE(got.pattern, want.pattern);
            QCOMPARE(got.mode, want.mode);
            QCOMPARE(got.count, want.count);
            QCOMPARE(got.data, want.data);
        }
        // Compares whether there is a pool at all before either pointer is followed.
        QCOMPARE(d.search_for_tests().pool() != nullptr, expected.pool() != nullptr);
        if (expected.pool())
            QCOMPARE(*d.search_for_tests().pool(), *expected.pool());
        // The workers must have read and kept as many copies as the direct run did.
        QCOMPARE(d.content_cache_for_tests().size(), cache.size());
        QCOMPARE(history_texts(d), expected.history_texts());
    }

    // While a job runs, a second request takes its place; the controls that need its result
    // wait, and the info line tells how far it has come.
    void secondRequest_replacesTheRunningOne()
    {
        RandomArchiv r(40);
        const QString index = r.dir.filePath(u"exe/archiv_index.json"_s);
        ArchivDialog d(r.folders, nullptr, index, OsConventions::host());
        QVERIFY(settled(d));
        // Made after the load has ended, so its idle signal is not counted.
        QSignalSpy idle(&d, &ArchivDialog::idle);

        btn_build(d)->click();
        // From here to the second click the event loop does not run, so these checks see the
        // dialog before any result can be delivered.
        QVERIFY(lbl_info(d)->text().startsWith(u"Erstelle Archiv..."_s));
        QVERIFY(!btn_search(d)->isEnabled());
        QVERIFY(!search_input(d)->isEnabled());
        btn_build(d)->click();
        QVERIFY(settled(d));
        // Two requests but one idle signal: the replaced job does not report an end of its own.
        QCOMPARE(idle.count(), 1);
        QVERIFY(lbl_info(d)->text().startsWith(u"Archiv vom "_s));
        QCOMPARE(d.archiv_data_for_tests(), build_archiv(r.folders, OsConventions::host()).data);
        QCOMPARE(parse_archiv_index(read_file(index))->data, d.archiv_data_for_tests());

        // A first search enables the refinement; a second search disables it while it runs.
        search_input(d)->setText(u"alice"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        QVERIFY(btn_refine(d)->isEnabled());
        idle.clear();
        search_input(d)->setText(u"bob"_s);
        btn_search(d)->click();
        QVERIFY(lbl_info(d)->text().startsWith(u"Durchsuche Archiv..."_s));
        QVERIFY(!btn_refine(d)->isEnabled());
        QVERIFY(!refine_input(d)->isEnabled());
        // The search itself stays open while it runs, otherwise "cyra" could not take the place of
        // "bob".
        QVERIFY(btn_search(d)->isEnabled());
        search_input(d)->setText(u"cyra"_s);
        btn_search(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(idle.count(), 1);
        // A new search starts the history over, so neither alice's step nor one for the dropped
        // "bob" is left.
        QCOMPARE(history_texts(d).size(), 1);
        QVERIFY(history_texts(d).front().startsWith(u"  cyra  ("_s));
        QVERIFY(lbl_info(d)->text().startsWith(u"Archiv vom "_s));
        QVERIFY(btn_refine(d)->isEnabled());

        // A refinement replaced by another: only the last one becomes a step.
        refine_input(d)->setText(u"drache"_s);
        btn_refine(d)->click();
        // Unlike a search, a running refinement leaves its own controls open, so that it can be
        // replaced.
        QVERIFY(btn_refine(d)->isEnabled());
        refine_input(d)->setText(u"gold"_s);
        btn_refine(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(history_texts(d).size(), 2);
        QVERIFY(history_texts(d).back().startsWith(u"  gold  ("_s));

        // The reset drops a search that runs.
        search_input(d)->setText(u"ember"_s);
        btn_search(d)->click();
        // Clicked with no wait in between, so the search has had no chance to deliver its result.
        // Were it not dropped, its step and status would show up below.
        btn_reset(d)->click();
        QVERIFY(settled(d));
        QCOMPARE(history_texts(d), QStringList());
        QCOMPARE(lbl_status(d)->text(), QString());
        QCOMPARE(tree(d)->topLevelItemCount(), d.archiv_data_for_tests().characters.size());
    }

    // A dialog closed while it builds or searches goes at once; its job stops without writing
    // a half index.
    void closingWhileWorking_dropsTheJob()
    {
        // 60 copies of 400 lines make 24,000 lines, enough work that closing the dialog is likely
        // to meet the job while it runs.
        RandomArchiv r(60, 400);
        const QString index = r.dir.filePath(u"exe/archiv_index.json"_s);
        {
            auto d =
                std::make_unique<ArchivDialog>(r.folders, nullptr, index, OsConventions::host());
            QVERIFY(settled(*d));
            // The block ends right here, so the dialog is destroyed directly after the click.
            btn_build(*d)->click();
        }
        // Waits for jobs that outlive the dialog; otherwise the check below could look at the file
        // too early, and the folder could be removed while they read it.
        wait_for_view_jobs();
        // How far the job got is a matter of timing, so both outcomes are allowed: no index, or a
        // complete one.
        QVERIFY(!QFile::exists(index) || parse_archiv_index(read_file(index)));
        {
            auto d =
                std::make_unique<ArchivDialog>(r.folders, nullptr, index, OsConventions::host());
            QVERIFY(settled(*d));
            btn_build(*d)->click();
            QVERIFY(settled(*d));
            search_input(*d)->setText(u"nebel"_s);
            btn_search(*d)->click();
            // A search and the reading of a copy are both under way when the dialog goes.
            Q_EMIT tree(*d)->itemClicked(tree(*d)->topLevelItem(0)->child(0), 0);
        }
        wait_for_view_jobs();
        // This time the build had finished, so the index has to be there and still be readable.
        QVERIFY(parse_archiv_index(read_file(index)));
    }

    void mainWindow_opensTheArchive()
    {
        Fixture f;
        World w;
        AppEnvironment env = f.env();
        // Points the main window's archive at the World's index path, so the last check can look
        // for the file there.
        env.archiv_index_file = w.index;
        MainWindow m(env);

        auto warned = std::make_shared<QString>();
        // Takes whichever message box comes up; its title and text are compared afterwards.
        on_modal([](QWidget* x) { return qobject_cast<QMessageBox*>(x) != nullptr; },
                 [warned](QWidget* x) {
                     auto* box = static_cast<QMessageBox*>(x);
                     *warned = box->windowTitle() + u" | "_s + box->text();
                     box->accept();
                 });
        btn_archiv(m)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());
        QCOMPARE(*warned, u"Fehler | Kein Pfad geladen."_s);

        // The loaded folder is remembered, so the dialog knows it.
        m.load_path(w.a);
        auto seen = std::make_shared<QStringList>();
        // The handler works inside the open modal dialog: it builds, waits, notes the tree and
        // closes it. What it saw is compared after the dialog is gone.
        on_modal([](QWidget* x) { return qobject_cast<ArchivDialog*>(x) != nullptr; },
                 [seen](QWidget* x) {
                     auto* dlg = static_cast<ArchivDialog*>(x);
                     btn_build(*dlg)->click();
                     settled(*dlg);
                     *seen = tree_lines(tree(*dlg));
                     // Added as a last line behind the tree's, which makes the expected size 7 +
                     // 1.
                     seen->append(dlg->styleSheet() == STYLE ? u"STYLE"_s : u"other style"_s);
                     // Ends the modal dialog, so that the click that opened it can return.
                     dlg->reject();
                 });
        btn_archiv(m)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());
        QCOMPARE(seen->value(0), u"Bob"_s);
        QCOMPARE(seen->size(), 8);  // A's seven lines, not B's copy
        QCOMPARE(seen->last(), u"STYLE"_s);
        QVERIFY(QFile::exists(w.index));
    }
};

}  // namespace qm

// The dialog consists of widgets, so this main function sets up a full application object, not the
// one without a GUI. The class needs its namespace here, because the macro stands outside it.
QTEST_MAIN(qm::TestArchivDialog)
#include "tst_archivdialog.moc"
