/*
 * Drives the main window through its widgets and checks the row of folder buttons, the folder and
 * file lists, the status line, the settings file and the live window. A test sets up a Fixture
 * with its own settings file and log folders, builds a MainWindow from fx.env(), clicks, and
 * compares the result as text or exact bytes. Folder dialogs are answered from fx.answers, so an
 * answer has to be queued before the click that asks for it. The button row is filled anew when
 * the remembered folders change, so the helpers look its buttons up through the layout at each
 * use.
 */
#include "app/config.h"
#include "app/mainwindow.h"
#include "app/pathrow.h"
#include "display/livewindow.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "support/appfixture.h"
#include "support/popupmenu.h"
#include "support/testfiles.h"
#include "support/windowparts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

// In layout order: the standard folder first, then the remembered ones. Spacers have no widget,
// and qobject_cast passes null on, so they drop out. The pointers hold just until the row is
// filled again.
QList<QRadioButton*> radios(const MainWindow& w)
{
    QList<QRadioButton*> out;
    for (int i = 0; i < path_row(w)->layout()->count(); ++i)
        if (auto* r = qobject_cast<QRadioButton*>(path_row(w)->layout()->itemAt(i)->widget()))
            out.append(r);
    return out;
}

// The row as text: "(x) label" for a checked radio button, "( ) label" otherwise, "stretch",
// and the push buttons' texts. The name of the loaded folder is left out (see loaded_name).
QStringList row(const MainWindow& w)
{
    // With no settings file this gives "(x) NWN2 Standard", "stretch", "+" and the two folder
    // buttons. One comparison thus covers order, labels and the checked state.
    QStringList out;
    for (int i = 0; i < path_row(w)->layout()->count(); ++i) {
        QLayoutItem* item = path_row(w)->layout()->itemAt(i);
        if (item->widget() && item->widget()->objectName() == u"loaded_folder")
            continue;
        // A widget of another kind ends up as "?", so something new in the row makes comparisons
        // fail instead of being passed over.
        if (auto* r = qobject_cast<QRadioButton*>(item->widget()))
            out.append((r->isChecked() ? u"(x) "_s : u"( ) "_s) + r->text());
        else if (auto* b = qobject_cast<QPushButton*>(item->widget()))
            out.append(b->text());
        else if (item->spacerItem())
            out.append(u"stretch"_s);
        else
            out.append(u"?"_s);
    }
    return out;
}

QStringList row_tooltips(const MainWindow& w)
{
    QStringList out;
    for (QRadioButton* r : radios(w))
        out.append(r->toolTip());
    return out;
}

// The label in the row that names the loaded folder, as text and tooltip; "<none>" when the
// row has no such label.
QString loaded_name(const MainWindow& w)
{
    // Text and tooltip are joined by " | ". With nothing loaded the tooltip is empty, and the
    // result ends in the bare separator.
    for (int i = 0; i < path_row(w)->layout()->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(path_row(w)->layout()->itemAt(i)->widget()))
            if (label->objectName() == u"loaded_folder")
                return label->text() + u" | "_s + label->toolTip();
    return u"<none>"_s;
}

QString checked_path(const MainWindow& w)
{
    const QAbstractButton* b = path_row(w)->group()->checkedButton();
    return b ? b->property("path").toString() : u"<none>"_s;
}

QRadioButton* radio_for(const MainWindow& w, const QString& path)
{
    // Compares the full path kept as a property, since labels show just the last folder name, may
    // be shortened, and can be the same for two folders. Null if the row has no button for the
    // path; the tests call click on the result directly.
    for (QRadioButton* r : radios(w))
        if (r->property("path").toString() == path)
            return r;
    return nullptr;
}

// The row's push button of that object name; one replaced by a refill is no longer in the row.
QPushButton* row_button(const MainWindow& w, const QString& name)
{
    for (int i = 0; i < path_row(w)->layout()->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(path_row(w)->layout()->itemAt(i)->widget()))
            if (b->objectName() == name)
                return b;
    return nullptr;
}

void add_path(const MainWindow& w)
{
    // The click runs the folder question to its end, so the new state can be checked on the next
    // line without waiting. The same goes for browse_path.
    row_button(w, u"path_add"_s)->click();
}

void browse_path(const MainWindow& w)
{
    row_button(w, u"path_browse"_s)->click();
}

void delete_path(const MainWindow& w)
{
    row_button(w, u"path_delete"_s)->click();
}

QStringList folder_names(const MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < folder_list(w)->count(); ++i)
        out.append(folder_list(w)->item(i)->text());
    return out;
}

// One name per log, not per folder: a folder with two logs appears twice, which shows both the
// count and the order.
QStringList entry_folders(const LogEntries& entries)
{
    QStringList out;
    for (const LogEntry& e : entries)
        out.append(e.folder_name);
    return out;
}

// The left panel top to bottom, one text per layout item.
QString describe(QLayoutItem* item);

// Calls describe for each item, and describe comes back here for a nested layout; that is why
// describe is declared ahead.
QString describe_layout(QLayout* layout)
{
    QStringList parts;
    for (int i = 0; i < layout->count(); ++i)
        parts.append(describe(layout->itemAt(i)));
    return u"row["_s + parts.join(u" | ") + u']';
}

QString describe(QLayoutItem* item)
{
    // A layout item is a spacer, a layout or a widget. With the first two handled, widget() below
    // cannot be null.
    if (item->spacerItem())
        return u"stretch"_s;
    if (QLayout* layout = item->layout())
        return describe_layout(layout);
    QWidget* w = item->widget();
    // The object name is what the style sheet and the tests select by, so it is part of most
    // descriptions.
    const QString name = w->objectName().isEmpty() ? QString() : u" #"_s + w->objectName();
    if (auto* label = qobject_cast<QLabel*>(w))
        return u"label "_s + label->text() + name;
    // The mode property is shown next to the label because the two can differ: "Char" in the
    // refine row stands for the mode "Charakter".
    if (auto* radio = qobject_cast<QRadioButton*>(w))
        return u"radio "_s + radio->text() + u'=' + radio->property("mode").toString();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return u"button "_s + button->text() + name;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return u"edit "_s + edit->placeholderText();
    if (qobject_cast<QListWidget*>(w))
        return u"list"_s;
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        QStringList choices;
        for (int i = 0; i < box->count(); ++i)
            choices.append(box->itemText(i));
        return u"choice "_s + choices.join(u" / ") + name;
    }
    if (qobject_cast<QProgressBar*>(w))
        return u"progress"_s;
    // QLabel and QListWidget are frames as well, so they are recognised further up. A frame that
    // is not a horizontal line counts as a plain widget.
    if (auto* frame = qobject_cast<QFrame*>(w); frame && frame->frameShape() == QFrame::HLine)
        return u"rule"_s + name;
    return u"widget"_s + name;
}

}  // namespace

// Each test makes a Fixture before its MainWindow, so the window is destroyed first and the
// settings and folders outlast it. No test relies on what another one left behind.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startState()
    {
        const Fixture fx;
        const MainWindow w(fx.env());
        QCOMPARE(w.windowTitle(), u"Quillmoor"_s);
        QCOMPARE(w.size(), QSize(1280, 820));
        // Building the window loads no folder, even though a button in the row is checked; a load
        // takes a click or a call of load_path.
        QVERIFY(w.base_path().isNull());
        QVERIFY(w.char_folders_for_tests().isEmpty() && w.all_entries_for_tests().isEmpty());
        QCOMPARE(folder_list(w)->count(), 0);
        QCOMPARE(file_list(w)->count(), 0);

        auto* left = w.findChild<QWidget*>(u"left_panel"_s);
        QVERIFY(left);
        QCOMPARE(left->minimumWidth(), 250);
        QCOMPARE(left->maximumWidth(), 250);
        // The search panel's items are read as part of the column they stand in.
        QStringList items;
        // A search panel is a widget with a layout of its own and would be described as a single
        // "widget". Its items are unfolded in place, so the expected list reads like the column on
        // screen.
        for (int i = 0; i < left->layout()->count(); ++i) {
            QLayoutItem* item = left->layout()->itemAt(i);
            if (qobject_cast<SearchPanel*>(item->widget())) {
                const QLayout* panel = item->widget()->layout();
                for (int j = 0; j < panel->count(); ++j)
                    items.append(describe(panel->itemAt(j)));
            } else {
                items.append(describe(item));
            }
        }
        // Order, labels, object names and separators are all part of the comparison, so a change
        // to the left panel has to be made here as well. The two radio rows carry the same modes
        // under partly different labels.
        const QStringList expected{
            u"label ORDNER #section"_s,
            u"list"_s,
            u"row[button Alle | button Keine]"_s,
            u"rule #div"_s,
            u"label SUCHE #section"_s,
            u"row[edit Suchbegriff... | button X #reset]"_s,
            u"row[radio Charakter=Charakter | radio Text=Text | radio Alles=Alles]"_s,
            u"choice Alle Tage / Letzte 7 Tage / Letzte 30 Tage / Dieses Jahr / Zeitraum… "
            u"#day_span"_s,
            u"widget #day_range"_s,
            u"button 🔍  Suchen #primary"_s,
            u"label  #status"_s,
            u"widget #scan_row"_s,
            u"rule #div"_s,
            u"label VERLAUF / VERFEINERN #section"_s,
            u"widget #history"_s,
            u"edit Verfeinern..."_s,
            u"row[radio Char=Charakter | radio Text=Text | radio Alles=Alles]"_s,
            u"button ↳  Verfeinern #btn_refine"_s,
            u"rule #div"_s,
            u"button 💾  Exportieren #accent"_s,
            u"button 📋  Charakterliste #btn_charlist"_s,
            u"button 📖  Archiv-Ansicht #btn_archiv"_s,
            u"button 📅  Spielverlauf #btn_history"_s,
            u"button 📡  Live #btn_live"_s,
            u"button 🔇  Spam: AN #spam_btn"_s,
            u"stretch"_s,
        };
        QCOMPARE(items, expected);

        // The two mode rows start differently: a new search looks for a character, while refining
        // looks in everything, the last of its three buttons.
        QCOMPARE(search_panel(w)->mode(), SearchMode::Character);
        QVERIFY(mode_buttons(w).front()->isChecked());
        QVERIFY(refine_mode_buttons(w).back()->isChecked());
        QCOMPARE(refine_mode_buttons(w).size(), 3);
        // Refining and exporting are disabled in a window that has not searched yet.
        for (QRadioButton* b : refine_mode_buttons(w))
            QVERIFY(!b->isEnabled());
        QVERIFY(!refine_input(w)->isEnabled());
        QVERIFY(!btn_refine(w)->isEnabled());
        QVERIFY(!btn_export(w)->isEnabled());
        QVERIFY(spam_btn(w)->isCheckable() && spam_btn(w)->isChecked());
        QCOMPARE(spam_btn(w)->toolTip(), u"Dialog-Spam ausblenden/anzeigen"_s);
        QVERIFY(lbl_status(w)->wordWrap());
        QCOMPARE(folder_list(w)->selectionMode(), QAbstractItemView::MultiSelection);
        QCOMPARE(file_list(w)->selectionMode(), QAbstractItemView::MultiSelection);
        QCOMPARE(folder_list(w)->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(file_list(w)->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(results_view(w)->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(results_view(w)->plain_text_for_tests(),
                 u"Ordner auswählen und Suchbegriff eingeben."_s);
        QCOMPARE(file_list(w)->styleSheet(), u"font-size:11px;"_s);

        // Found by its text within the left panel. The check for null comes before the first use,
        // so a renamed button fails the test and does not crash it.
        QPushButton* reset = nullptr;
        for (QPushButton* b : left->findChildren<QPushButton*>())
            if (b->text() == u"X")
                reset = b;
        QVERIFY(reset);
        QCOMPARE(reset->size(), QSize(32, 26));
        QCOMPARE(reset->toolTip(), u"Suche zurücksetzen"_s);
        QCOMPARE(reset->styleSheet(),
                 u"color: #ff6b6b; border-color: #ff6b6b; font-weight: bold;"_s);

        const QList<QLabel*> labels = w.findChildren<QLabel*>(u"hint"_s);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front()->text(),
                 u"  Dateien mit Treffern  \u2013  Doppelklick öffnet vollständigen Log"_s);
        QCOMPARE(labels.front()->contentsMargins(), QMargins(4, 4, 0, 2));
        QCOMPARE(w.findChildren<QWidget*>(u"right_panel"_s).size(), 2);
    }

    void row_withoutSettingsFile()
    {
        const Fixture fx;
        const MainWindow w(fx.env());
        // Without remembered folders the standard button is the one checked, although that folder
        // does not exist here.
        QCOMPARE(row(w), (QStringList{u"(x) NWN2 Standard"_s, u"stretch"_s, u"+"_s,
                                      u"📁  Ordner wählen"_s, u"🗑  Pfad löschen"_s}));
        QCOMPARE(row_tooltips(w), QStringList{fx.standard()});
        QCOMPARE(checked_path(w), fx.standard());

        const QPushButton* add = row_button(w, u"path_add"_s);
        QCOMPARE(add->size(), QSize(32, 26));
        QCOMPARE(add->toolTip(), u"Neuen Pfad hinzufügen"_s);
        const QPushButton* browse = row_button(w, u"path_browse"_s);
        QCOMPARE(browse->maximumHeight(), 26);
        QCOMPARE(browse->minimumHeight(), 26);
        QCOMPARE(browse->toolTip(), u"Anderen Ordner wählen (ohne Speichern)"_s);
        const QPushButton* forget = row_button(w, u"path_delete"_s);
        QCOMPARE(forget->maximumHeight(), 26);
        QCOMPARE(forget->toolTip(), u"Ausgewählten Pfad aus der Liste entfernen"_s);
        // Opening the window writes no settings; the file appears first when a folder is
        // remembered.
        QVERIFY(!QFileInfo::exists(fx.config_file()));
    }

    void row_fiveRememberedFolders_showsFirstThree()
    {
        const Fixture fx;
        // The second path ends in a separator: its label must still be "two" and not empty, while
        // the tooltip keeps the path as written.
        fx.write_config(
            R"({"recent_paths": ["/p/one", "/p/two/", "/p/three", "/p/four", "/p/five"]})");
        const MainWindow w(fx.env());
        // The first remembered folder is checked, ahead of the standard one. The fourth and fifth
        // have no button.
        QCOMPARE(row(w), (QStringList{u"( ) NWN2 Standard"_s, u"(x) one"_s, u"( ) two"_s,
                                      u"( ) three"_s, u"stretch"_s, u"+"_s, u"📁  Ordner wählen"_s,
                                      u"🗑  Pfad löschen"_s}));
        QCOMPARE(row_tooltips(w),
                 (QStringList{fx.standard(), u"/p/one"_s, u"/p/two/"_s, u"/p/three"_s}));
        // The buttons must share one group, or checking one would not uncheck the others.
        for (QRadioButton* r : radios(w))
            QCOMPARE(r->group(), path_row(w)->group());
        QVERIFY(path_row(w)->group()->exclusive());
    }

    void elideMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("max");
        QTest::addColumn<QString>("expected");
        // Six units with a bound of six: the bound is inclusive, and text that fits comes back
        // unchanged.
        QTest::newRow("fits") << u"/p/one"_s << qsizetype(6) << u"/p/one"_s;
        // The ellipsis counts towards the bound. Of six units five are left for text, and the odd
        // one goes to the head: three in front, two behind.
        QTest::newRow("even bound") << u"abcdefghij"_s << qsizetype(6) << u"abc…ij"_s;
        // Four units are left here, shared two and two.
        QTest::newRow("odd bound") << u"abcdefghij"_s << qsizetype(5) << u"ab…ij"_s;
        // A character outside the BMP is kept or dropped whole, never split.
        QTest::newRow("no split pair at the head") << u"a😀bcdefgh"_s << qsizetype(4) << u"a…h"_s;
        // Two units are left for the tail, but they would be the second half of the emoji and "h".
        // The half is dropped, so the result has four units although five are allowed. The row
        // before has the same at the head.
        QTest::newRow("no split pair at the tail") << u"abcdefg😀h"_s << qsizetype(5) << u"ab…h"_s;
    }
    void elideMiddle()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, max);
        QFETCH(QString, expected);
        QCOMPARE(elide_middle(text, max), expected);
    }

    // A remembered path of half a megabyte (a damaged or hostile settings file, though one
    // small enough to be read) gives a button of a label's size, whose tooltip starts and ends
    // like the path; the path itself stays whole.
    void row_hugeRememberedPath_elided()
    {
        const Fixture fx;
        // The distinct start and end show which parts of the path survive the cut; the run of x
        // between them is what may go.
        const QString huge = u"/a/"_s + QString(500'000, u'x') + u"-end"_s;
        // 203 characters: too long for a label but short enough for the tooltip to hold it whole.
        const QString usual = u"/p/"_s + QString(200, u'y');
        fx.write_config(u"{\"recent_paths\": [\"%1\", \"%2\"]}"_s.arg(huge, usual).toUtf8());
        MainWindow w(fx.env());
        w.show();
        // The window is really shown, since widths matter here: a label of full length would force
        // the window to its own width.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QList<QRadioButton*> buttons = radios(w);
        QCOMPARE(buttons.size(), 3);
        // Button 0 is the standard folder, whose label is not shortened.
        for (QRadioButton* button : {buttons[1], buttons[2]}) {
            QVERIFY(button->text().size() <= PATH_LABEL_CHARS);
            QVERIFY(button->text().contains(u'…'));
            QVERIFY(button->sizeHint().width() < 1000);
            // The tooltip is broken into lines, so the line breaks count towards its size on top
            // of the characters of the path.
            QVERIFY(button->toolTip().size() < PATH_TOOLTIP_CHARS + 100);
            QVERIFY(button->toolTip().startsWith(button->property("path").toString().first(3)));
        }
        QVERIFY(buttons[1]->text().endsWith(u"x-end"_s));
        // Shortening is for display alone. Loading and forgetting work with the property, which
        // must stay the exact path.
        QCOMPARE(buttons[1]->property("path").toString(), huge);
        QVERIFY(buttons[1]->toolTip().endsWith(u"x-end"_s));
        // A path a file system can hold is in the tooltip whole, in lines of 100 characters.
        QCOMPARE(buttons[2]->toolTip().remove(u'\n'), usual);
        // 203 characters in lines of 100 make 100, 100 and 3, so two line breaks.
        QCOMPARE(buttons[2]->toolTip().count(u'\n'), 2);
        QVERIFY(w.width() < 4000);
    }

    void add_withFiveRemembered_keepsNewAndFirstTwo()
    {
        Fixture fx;
        fx.write_config(
            R"({"recent_paths": ["/p/one", "/p/two", "/p/three", "/p/four", "/p/five"]})");
        const QString logs = fx.log_folder(u"new/Logs"_s, {u"Anna"_s});
        MainWindow w(fx.env());
        fx.answers->append(logs);
        add_path(w);
        // Adding puts the new folder first and cuts the list to three, in the file too: "/p/three"
        // to "/p/five" are gone for good, not just without a button.
        QCOMPARE(fx.remembered(), (QStringList{logs, u"/p/one"_s, u"/p/two"_s}));
        QCOMPARE(row(w), (QStringList{u"( ) NWN2 Standard"_s, u"(x) Logs"_s, u"( ) one"_s,
                                      u"( ) two"_s, u"stretch"_s, u"+"_s, u"📁  Ordner wählen"_s,
                                      u"🗑  Pfad löschen"_s}));
        // Exactly one question was asked, with the main window as its parent.
        QCOMPARE(fx.asked->size(), 1);
        QCOMPARE(fx.asked->front().parent, static_cast<QWidget*>(&w));
        QCOMPARE(fx.asked->front().title, u"Neuen Pfad hinzufügen"_s);
    }

    void forget_withFiveRemembered_writesOtherFourUncut()
    {
        Fixture fx;
        // The one folder of the five that exists, so that clicking its button really loads it.
        const QString two = fx.log_folder(u"two"_s, {u"Bob"_s});
        fx.write_config(
            u"{\"recent_paths\": [\"/p/one\", \"%1\", \"/p/three\", \"/p/four\", \"/p/five\"]}"_s
                .arg(two)
                .toUtf8());
        MainWindow w(fx.env());
        // Forgetting acts on the checked button, so the folder has to be chosen first.
        radio_for(w, two)->click();
        QCOMPARE(w.base_path(), two);
        QCOMPARE(checked_path(w), two);
        delete_path(w);
        // Forgetting takes out one entry and writes back the rest without the cut to three that
        // adding makes. The file therefore holds four folders while the row has buttons for three.
        QCOMPARE(fx.remembered(),
                 (QStringList{u"/p/one"_s, u"/p/three"_s, u"/p/four"_s, u"/p/five"_s}));
        QCOMPARE(row(w), (QStringList{u"(x) NWN2 Standard"_s, u"( ) one"_s, u"( ) three"_s,
                                      u"( ) four"_s, u"stretch"_s, u"+"_s, u"📁  Ordner wählen"_s,
                                      u"🗑  Pfad löschen"_s}));
        // The standard folder is missing, so the folder loaded before stays loaded.
        QCOMPARE(w.base_path(), two);
        QCOMPARE(folder_names(w), QStringList{u"Bob"_s});
    }

    void add_rememberForgetCycle_exactBytes()
    {
        Fixture fx;
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        const QString b = fx.log_folder(u"b"_s, {u"Bob"_s});
        const QString c = fx.log_folder(u"c"_s, {u"Cleo"_s});
        const QString d = fx.log_folder(u"d/Jörg"_s, {u"Dora"_s});
        // The standard folder exists in this test, so each time a folder is forgotten there is one
        // to fall back to and load.
        const QString standard =
            fx.log_folder(u"home/Documents/Neverwinter Nights 2/Logs"_s, {u"Std"_s});
        MainWindow w(fx.env());

        fx.answers->append(a);
        add_path(w);
        QCOMPARE(w.base_path(), a);
        QCOMPARE(folder_names(w), QStringList{u"Anna"_s});
        // Pins the written form down to the byte: indents of two spaces, one path per line and no
        // line feed at the end.
        QCOMPARE(fx.config_bytes(),
                 (u"{\n  \"recent_paths\": [\n    \"%1\"\n  ]\n}"_s.arg(a).toUtf8()));
        QCOMPARE(checked_path(w), a);

        *fx.answers = {b, c, d};
        // Each click takes the next answer from the front of the queue, so the folders are added
        // in the order b, c, d.
        add_path(w);
        add_path(w);
        add_path(w);
        // The fourth folder drops the oldest; "ö" is written escaped.
        const QString d_escaped = QString(d).replace(u"ö"_s, u"\\u00f6"_s);
        // Newest first: d, c, b. Folder a, added before them, was the fourth and fell out.
        QCOMPARE(fx.config_bytes(),
                 (u"{\n  \"recent_paths\": [\n    \"%1\",\n    \"%2\",\n    \"%3\"\n  ]\n}"_s
                      .arg(d_escaped, c, b)
                      .toUtf8()));
        QCOMPARE(row(w), (QStringList{u"( ) NWN2 Standard"_s, u"(x) Jörg"_s, u"( ) c"_s, u"( ) b"_s,
                                      u"stretch"_s, u"+"_s, u"📁  Ordner wählen"_s,
                                      u"🗑  Pfad löschen"_s}));

        // The loop checks a folder, loads it and forgets it. Each round has to end with the
        // standard button checked and its folder loaded, also in the last round, when no
        // remembered folder is left.
        for (const QString& path : {d, c, b}) {
            radio_for(w, path)->click();
            QCOMPARE(w.base_path(), path);
            delete_path(w);
            QCOMPARE(checked_path(w), standard);
            QCOMPARE(w.base_path(), standard);
            QCOMPARE(folder_names(w), QStringList{u"Std"_s});
        }
        // Forgetting the last folder leaves an empty list in the file; the file itself is not
        // removed.
        QCOMPARE(fx.config_bytes(), QByteArray("{\n  \"recent_paths\": []\n}"));
        QCOMPARE(row(w), (QStringList{u"(x) NWN2 Standard"_s, u"stretch"_s, u"+"_s,
                                      u"📁  Ordner wählen"_s, u"🗑  Pfad löschen"_s}));

        // With the standard button checked, forgetting does nothing.
        const QByteArray before = fx.config_bytes();
        delete_path(w);
        QCOMPARE(fx.config_bytes(), before);
    }

    void add_alreadyRemembered_loadsAndChecksWithoutWriting()
    {
        Fixture fx;
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        const QString b = fx.log_folder(u"b"_s, {u"Bob"_s});
        // Written without spaces and with a further key, so that any rewriting of the file, even
        // with the same folders, would change its bytes.
        const QByteArray hand_written =
            u"{\"recent_paths\":[\"%1\",\"%2\"],\"extra\":true}"_s.arg(a, b).toUtf8();
        fx.write_config(hand_written);
        MainWindow w(fx.env());
        fx.answers->append(b);
        add_path(w);
        // Adding a known folder loads it without moving it to the front: b stays second in the
        // file.
        QCOMPARE(w.base_path(), b);
        QCOMPARE(folder_names(w), QStringList{u"Bob"_s});
        QCOMPARE(fx.config_bytes(), hand_written);
        // The row shows the folder that searches now run over.
        QCOMPARE(checked_path(w), b);
    }

    // Whichever way a folder comes in, the row names it, and checks its button where it has
    // one: a load that fails changes neither.
    void loadedFolder_namedAndChecked()
    {
        Fixture fx;
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        const QString b = fx.log_folder(u"b"_s, {u"Bob"_s});
        // A folder name of 70 characters makes the path too long for the label, so the shortened
        // form is tested as well.
        const QString deep = fx.log_folder(QString(70, u'x') + u"/Logs"_s, {u"Dora"_s});
        // Remembered first but never created: it has a button, and a click on it finds nothing to
        // load.
        const QString gone = fx.path(u"gone"_s);
        const QString standard =
            fx.log_folder(u"home/Documents/Neverwinter Nights 2/Logs"_s, {u"Std"_s});
        fx.write_config(u"{\"recent_paths\": [\"%1\", \"%2\"]}"_s.arg(gone, a).toUtf8());
        MainWindow w(fx.env());
        // Builds the expectation with the program's own elide_middle, whose results are pinned in
        // elideMiddle. What matters here is which path the label names.
        const auto named = [](const QString& path) -> QString {
            return u"Geladen: "_s + elide_middle(path, PATH_LABEL_CHARS) + u" | "_s +
                   path_tooltip(path);
        };
        QCOMPARE(loaded_name(w), u"Kein Ordner geladen | "_s);

        radio_for(w, a)->click();
        QCOMPARE(loaded_name(w), named(a));
        QCOMPARE(checked_path(w), a);

        // The standard folder, loaded as at the start, while another button is checked.
        w.load_path(standard);
        // load_path was called directly, without a click on a button, and still the check mark
        // moves from a to the standard folder.
        QCOMPARE(loaded_name(w), named(standard));
        QCOMPARE(checked_path(w), standard);

        fx.answers->append(b);
        browse_path(w);
        QCOMPARE(loaded_name(w), named(b));
        // b is not among the remembered folders and so has no button; leaving a or the standard
        // one checked would point to a folder that is not loaded.
        QCOMPARE(checked_path(w), u"<none>"_s);

        // A remembered folder that is gone loads nothing: its button stays checked, to be
        // forgotten, and the name stays that of the folder still loaded.
        radio_for(w, gone)->click();
        QCOMPARE(loaded_name(w), named(b));
        QCOMPARE(checked_path(w), gone);

        fx.answers->append(deep);
        add_path(w);
        QVERIFY(named(deep).contains(u"…"_s));  // long enough to be cut
        QCOMPARE(loaded_name(w), named(deep));
        // Adding, unlike browsing, remembers the folder. It therefore has a button now, which can
        // be checked and then forgotten.
        QCOMPARE(checked_path(w), deep);

        delete_path(w);
        QCOMPARE(loaded_name(w), named(standard));
        QCOMPARE(checked_path(w), standard);
        QCOMPARE(folder_names(w), QStringList{u"Std"_s});
    }

    void add_standardOrCancelled_doesNothing_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::newRow("standard folder") << true;
        QTest::newRow("cancelled") << false;
    }

    void add_standardOrCancelled_doesNothing()
    {
        QFETCH(bool, standard);
        Fixture fx;
        // The standard folder exists, so a missing folder cannot be the reason why nothing gets
        // loaded.
        fx.log_folder(u"home/Documents/Neverwinter Nights 2/Logs"_s, {u"Std"_s});
        MainWindow w(fx.env());
        // A null string is the answer of a cancelled folder dialog.
        fx.answers->append(standard ? fx.standard() : QString());
        add_path(w);
        QVERIFY(w.base_path().isNull());
        QCOMPARE(folder_list(w)->count(), 0);
        // Neither answer may reach the settings: the standard folder has its fixed button and
        // needs no entry in the list.
        QVERIFY(!QFileInfo::exists(fx.config_file()));
    }

    void browse_loadsWithoutRemembering()
    {
        Fixture fx;
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        const QString b = fx.log_folder(u"b"_s, {u"Bob"_s, u"Ben"_s});
        fx.write_config(u"{\"recent_paths\": [\"%1\", \"%2\"]}"_s.arg(a, b).toUtf8());
        const QByteArray before = fx.config_bytes();
        MainWindow w(fx.env());

        *fx.answers = {QString(), fx.path(u"nothing-here"_s), b + u'/'};
        // The queued answers are a cancelled dialog, a folder that does not exist, and b with a
        // separator at its end. The first two must load nothing and leave a checked.
        browse_path(w);
        browse_path(w);
        QVERIFY(w.base_path().isNull());
        QCOMPARE(checked_path(w), a);

        browse_path(w);
        QCOMPARE(fx.asked->size(), 3);
        QCOMPARE(fx.asked->back().title, u"Ordner wählen"_s);
        QCOMPARE(w.base_path(), b);  // native form, no trailing separator
        QCOMPARE(folder_names(w), (QStringList{u"Ben"_s, u"Bob"_s}));
        QCOMPARE(row(w), (QStringList{u"( ) NWN2 Standard"_s, u"( ) a"_s, u"( ) b"_s, u"stretch"_s,
                                      u"+"_s, u"📁  Ordner wählen"_s, u"🗑  Pfad löschen"_s}));
        // Browsing is for a single look: the file keeps its bytes.
        QCOMPARE(fx.config_bytes(), before);

        // Nothing is checked, so there is nothing to forget.
        delete_path(w);
        QCOMPARE(fx.config_bytes(), before);
        QCOMPARE(w.base_path(), b);

        // The group is exclusive again: a click checks one button only.
        radio_for(w, a)->click();
        // An exclusive QButtonGroup does not let its checked button be unchecked without another
        // taking over, so clearing the row needs the rule lifted for a moment. Two clicks in turn
        // show that it is back.
        radio_for(w, b)->click();
        QCOMPARE(row(w), (QStringList{u"( ) NWN2 Standard"_s, u"( ) a"_s, u"(x) b"_s, u"stretch"_s,
                                      u"+"_s, u"📁  Ordner wählen"_s, u"🗑  Pfad löschen"_s}));
        QCOMPARE(w.base_path(), b);
    }

    void clickRadio_loadsAgainOrNothingWhenMissing()
    {
        Fixture fx;
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        fx.write_config(u"{\"recent_paths\": [\"%1\"]}"_s.arg(a).toUtf8());
        MainWindow w(fx.env());
        radio_for(w, a)->click();
        QCOMPARE(folder_names(w), QStringList{u"Anna"_s});

        // A click on the checked button indexes again.
        QVERIFY(QDir(a).mkdir(u"Bert"_s));
        // A click on a radio button that is already checked emits clicked but not toggled; the
        // reload therefore depends on the click itself.
        radio_for(w, a)->click();
        QCOMPARE(folder_names(w), (QStringList{u"Anna"_s, u"Bert"_s}));

        // The standard folder is missing: nothing loads, its button stays checked.
        radio_for(w, fx.standard())->click();
        QCOMPARE(checked_path(w), fx.standard());
        // A missing folder leaves the loaded one alone, path and list both, whereas a path that
        // exists but cannot be listed empties the list, as index_unreadableFolder_toldInStatus
        // shows.
        QCOMPARE(w.base_path(), a);
        QCOMPARE(folder_names(w), (QStringList{u"Anna"_s, u"Bert"_s}));
    }

    void settingsFolderNotWritable_rowStillChanges()
    {
        Fixture fx;
        // An ordinary file stands where the settings folder would have to be, so neither the
        // folder nor the file in it can be created. That holds whatever rights the user has.
        Fixture::touch(fx.path(u"blocker"_s));
        AppEnvironment env = fx.env();
        env.config_file = fx.path(u"blocker/quillmoor_config.json"_s);
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        MainWindow w(env);
        fx.answers->append(a);
        add_path(w);
        // Loading and checking do not depend on the write: the window goes on with the new folder
        // for this run.
        QCOMPARE(w.base_path(), a);
        QCOMPARE(checked_path(w), a);
        QVERIFY(QFileInfo(fx.path(u"blocker"_s)).isFile());
        // Just the start is compared, because the reason after it comes with the failure. QVERIFY2
        // prints the whole text if the check fails.
        QVERIFY2(lbl_status(w)->text().startsWith(u"Einstellungen nicht gespeichert: "_s),
                 qPrintable(lbl_status(w)->text()));
    }

#ifdef Q_OS_UNIX
    // A character folder whose name is not UTF-8 cannot be opened; the status line names it.
    void index_undecodableFolder_toldInStatus()
    {
        Fixture fx;
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        // The name is put together as bytes, since a QString could not carry the byte F6 through
        // to the file system. Followed by "r" it is no valid UTF-8 sequence.
        const QByteArray bad = QFile::encodeName(a) + "/B\xF6rk";
        QCOMPARE(::mkdir(bad.constData(), 0700), 0);
        MainWindow w(fx.env());
        w.load_path(a);
        QCOMPARE(folder_names(w), QStringList{u"Anna"_s});
        // The byte that cannot be decoded is shown as U+FFFD. The count at the front is the number
        // of names skipped, and Anna's folder is indexed all the same.
        QCOMPARE(lbl_status(w)->text(),
                 u"1 Name(n) übersprungen, da nicht in UTF-8 lesbar: "_s + a + u"/B\uFFFDrk"_s);
        ::rmdir(bad.constData());
    }
#endif

    // A hand-edited settings file with one comma too many is kept beside the new one, and the
    // status line says where.
    void remember_unreadableSettings_keptAndTold()
    {
        Fixture fx;
        // The comma before the closing bracket makes this invalid JSON, so the file as a whole
        // cannot be read.
        const QByteArray hand_edited = R"({"recent_paths": ["/p/one", "/p/two",]})";
        fx.write_config(hand_edited);
        const QString a = fx.log_folder(u"a"_s, {u"Anna"_s});
        MainWindow w(fx.env());
        fx.answers->append(a);
        add_path(w);
        // The two old folders are not rescued into the new list, which starts with the added one.
        // That is why the old bytes have to be kept.
        QCOMPARE(fx.remembered(), QStringList{a});
        const QString backup = fx.config_file() + u".bak"_s;
        QFile kept(backup);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), hand_edited);
        QCOMPARE(lbl_status(w)->text(),
                 u"Die Einstellungsdatei war nicht lesbar; sie wurde als „"_s + backup +
                     u"“ aufbewahrt."_s);
    }

    // A new search covers the logs of the selected folders in index order, all logs when none
    // is selected, and nothing for a folder without logs.
    void selectedEntries_followsSelectionInIndexOrder()
    {
        Fixture fx;
        const QString base = fx.path(u"logs"_s);
        // Anna has two logs, one of them a .txt file, Bob's lies two folders deeper, and Cleo has
        // one. With an empty folder added below, there are four folders and four logs.
        for (const QString& log :
             {u"Anna/Anna (Chatlog) 2024-01-01.log"_s, u"Anna/Anna (Chatlog) 2024-01-02.txt"_s,
              u"Bob/2024/March/Bob (Chatlog) 2024-03-01.log"_s,
              u"Cleo/Cleo (Chatlog) 2024-01-01.log"_s})
            test::write_log(base + u'/' + log, {u"[20:00] [a] Anna: [Talk] Hallo"_s});
        QVERIFY(QDir(base).mkdir(u"Empty"_s));
        MainWindow w(fx.env());
        w.load_path(base);
        QCOMPARE(folder_names(w), (QStringList{u"Anna"_s, u"Bob"_s, u"Cleo"_s, u"Empty"_s}));
        QCOMPARE(w.char_folders_for_tests(),
                 (QStringList{base + u"/Anna", base + u"/Bob", base + u"/Cleo", base + u"/Empty"}));
        // Folders are listed by name and their logs follow in the same order. Empty has no entry
        // here although it is in the folder list.
        QCOMPARE(entry_folders(w.all_entries_for_tests()),
                 (QStringList{u"Anna"_s, u"Anna"_s, u"Bob"_s, u"Cleo"_s}));
        QCOMPARE(w.all_entries_for_tests()[2].path,
                 QString(base + u"/Bob/2024/March/Bob (Chatlog) 2024-03-01.log"));

        // Every log has a hit, so the files found are the logs searched.
        search_input(w)->setText(u"Anna"_s);
        // Runs one search and returns the files with hits. On a timeout it returns an entry named
        // "<not settled>", so the comparison fails with a telling value.
        const auto searched = [&w] {
            // Connected before the click, so that the signal cannot slip by.
            QSignalSpy settled(&w, &MainWindow::settled);
            btn_search(w)->click();
            // A refused search leaves the window settled, with no signal to wait for. is_settled
            // is asked first, or that case would wait the full 30 seconds.
            if (!w.is_settled() && !settled.wait(30000))
                return LogEntries{{u"<not settled>"_s, {}, {}}};
            return w.session_for_tests().files();
        };
        QCOMPARE(searched(), w.all_entries_for_tests());

        // Item 3 is "Empty". A selection without logs must not be taken for no selection, which
        // would search the whole index.
        folder_list(w)->item(3)->setSelected(true);
        QCOMPARE(searched(), w.all_entries_for_tests());  // refused: the result before stays
        QCOMPARE(lbl_status(w)->text(), u"Keine Dateien."_s);

        folder_list(w)->clearSelection();
        // Cleo is selected before Anna, yet the result lists Anna's logs first: the order comes
        // from the index and not from the clicks.
        folder_list(w)->item(2)->setSelected(true);
        folder_list(w)->item(0)->setSelected(true);
        QCOMPARE(entry_folders(searched()), (QStringList{u"Anna"_s, u"Anna"_s, u"Cleo"_s}));

        // Loading again rebuilds the list and loses the selection.
        w.load_path(base);
        QVERIFY(folder_list(w)->selectedItems().isEmpty());
        QCOMPARE(searched(), w.all_entries_for_tests());
    }

    void index_unreadableFolder_toldInStatus_data()
    {
        QTest::addColumn<bool>("vanish");
        QTest::newRow("remembered path is a file") << false;
        QTest::newRow("folder replaced by a file") << true;
    }

    void index_unreadableFolder_toldInStatus()
    {
        QFETCH(bool, vanish);
        Fixture fx;
        const QString good = fx.log_folder(u"good"_s, {u"Anna"_s});
        // Either a plain file from the start, or a real folder that is swapped for a file later;
        // the latter must load once while it is still a folder.
        const QString bad = vanish ? fx.log_folder(u"bad"_s, {u"Gone"_s}) : fx.path(u"file"_s);
        if (!vanish)
            Fixture::touch(bad);
        fx.write_config(u"{\"recent_paths\": [\"%1\", \"%2\"]}"_s.arg(bad, good).toUtf8());
        MainWindow w(fx.env());
        radio_for(w, good)->click();
        // A good folder is loaded first, so the empty lists checked further down show that the
        // failed load cleared them.
        QCOMPARE(folder_names(w), QStringList{u"Anna"_s});

        if (vanish) {
            radio_for(w, bad)->click();
            QCOMPARE(folder_names(w), QStringList{u"Gone"_s});
            // Something still stands at the path, so the load goes on and the listing fails.
            QVERIFY(QDir(bad).removeRecursively());
            Fixture::touch(bad);
            radio_for(w, bad)->click();
        } else {
            radio_for(w, bad)->click();
            // The path counts as the loaded one although nothing in it could be listed.
            QCOMPARE(w.base_path(), bad);
        }
        QCOMPARE(folder_list(w)->count(), 0);
        QVERIFY(w.char_folders_for_tests().isEmpty());
        QVERIFY(w.all_entries_for_tests().isEmpty());
        QCOMPARE(lbl_status(w)->text(), QString(u"Ordner kann nicht gelesen werden: "_s + bad));

        radio_for(w, good)->click();
        QCOMPARE(folder_names(w), QStringList{u"Anna"_s});
        // The next load that works takes the failure report away, so it does not stand beside a
        // folder that is fine.
        QVERIFY(lbl_status(w)->text().isEmpty());

        // Another status text is no failure report and stays.
        lbl_status(w)->setText(u"3 Treffer in 1 Datei(en)"_s);
        radio_for(w, good)->click();
        QCOMPARE(lbl_status(w)->text(), u"3 Treffer in 1 Datei(en)"_s);
    }

    void load_unreadable_failureReturned_data()
    {
        QTest::addColumn<MainWindow::Unreadable>("unreadable");
        // True where the load continues after the failure: then the message is in the status line,
        // the path is remembered and its button is checked.
        QTest::addColumn<bool>("gone_on");
        QTest::newRow("at the start: the load ends, nothing told or remembered")
            << MainWindow::Unreadable::EndLoad << false;
        QTest::newRow("afterwards: told, and remembered all the same")
            << MainWindow::Unreadable::TellAndGoOn << true;
    }

    // The failure comes back with the whole path, which the start's error report takes.
    void load_unreadable_failureReturned()
    {
        QFETCH(MainWindow::Unreadable, unreadable);
        QFETCH(bool, gone_on);
        Fixture fx;
        const QString file = fx.path(u"file"_s);
        Fixture::touch(file);
        MainWindow w(fx.env());
        // The result is empty on success and holds the message on failure, whichever way is
        // chosen.
        const std::optional<QString> failure = w.load_path(file, unreadable);
        const QString message = u"Ordner kann nicht gelesen werden: "_s + file;
        QCOMPARE(failure.value_or(u"<none>"_s), message);
        // With EndLoad the window stays as it was: no status text, no entry in the settings, the
        // standard button still checked. The caller has the message and decides what to tell.
        QCOMPARE(lbl_status(w)->text(), gone_on ? message : QString());
        QCOMPARE(fx.remembered(), gone_on ? QStringList{file} : QStringList());
        QCOMPARE(checked_path(w), gone_on ? file : fx.standard());

        const QString good = fx.log_folder(u"good"_s, {u"Anna"_s});
        // Run with both settings: after a failure of either kind the same window can still load a
        // good folder, and an empty result says so.
        QVERIFY(!w.load_path(good, unreadable));
        QCOMPARE(folder_names(w), QStringList{u"Anna"_s});
    }

    // The live window opens beside the main window, which stays usable, on the newest chat log
    // of the selected folders; the words watched there are remembered in the settings file.
    void live_opensBesideAndRemembersWords()
    {
        Fixture fx;
        const QString base = fx.log_folder(u"logs"_s, {u"Anna"_s, u"Bob"_s});
        MainWindow w(fx.env());
        w.load_path(base);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Kept for the comparison further down: opening the live window twice must not change the
        // settings, just editing the words does.
        const QByteArray settings = fx.config_bytes();
        // With none selected, the log written to last among all folders.
        const QString annas = base + u"/Anna/Anna (Chatlog) 2024-01-02.log"_s;
        // The log is created after load_path has indexed the folder, and the live window is still
        // expected to find it.
        Fixture::touch(annas);
        QFile newer(annas);
        // setFileTime needs an open file, and ReadWrite does not truncate it.
        QVERIFY(newer.open(QIODevice::ReadWrite));
        // A minute ahead, so that this log is the newest by a clear margin even where file times
        // are coarse. "Newest" thus goes by the time of writing.
        QVERIFY(newer.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                  QFileDevice::FileModificationTime));
        newer.close();
        named<QPushButton>(&w, u"btn_live"_s)->click();
        // The title names the log once it has been found, which may come after the window appears.
        // The null check in front covers the time before that.
        QTRY_VERIFY(w.findChild<LiveWindow*>() &&
                    w.findChild<LiveWindow*>()->windowTitle().contains(
                        u"Anna – Anna (Chatlog) 2024-01-02.log"));
        w.findChild<LiveWindow*>()->close();
        // A closed live window is deleted later, from the event loop, so its disappearance has to
        // be waited for.
        QTRY_VERIFY(!w.findChild<LiveWindow*>());

        // Item 1 is Bob. His log is older than Anna's new one, so the title shows that the
        // selection limits the choice.
        folder_list(w)->item(1)->setSelected(true);
        named<QPushButton>(&w, u"btn_live"_s)->click();
        auto* live = w.findChild<LiveWindow*>();
        QVERIFY(live);
        QVERIFY(!live->isModal());
        QVERIFY(w.isEnabled() && search_input(w)->isEnabled());
        QTRY_VERIFY(live->windowTitle().contains(u"Bob – Bob (Chatlog) 2024-01-01.log"));
        // With no words remembered yet, the name of the character folder is what is watched for.
        QCOMPARE(live->watched_words(), QStringList{u"Bob"_s});
        QCOMPARE(fx.config_bytes(), settings);

        auto* words = named<QLineEdit>(live, u"live_words"_s);
        words->setText(u"Drache, Bob"_s);
        // setText does not emit editingFinished, so the end of typing is signalled by hand.
        Q_EMIT words->editingFinished();
        QCOMPARE(live_words(load_config(fx.config_file())), (QStringList{u"Drache"_s, u"Bob"_s}));
        // Escape closes it, and it goes; opened again, it watches for the words. One live
        // window at a time.
        QTest::keyClick(named<LineView>(live, u"live_view"_s), Qt::Key_Escape);
        QTRY_VERIFY(!w.findChild<LiveWindow*>());
        folder_list(w)->clearSelection();
        w.activateWindow();
        // A shortcut is matched in the active window, so the main window has to be that again
        // before Ctrl+L is sent.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(w.findChild<LiveWindow*>());
        // The remembered words now take the place of the folder's name. Drache comes first, in the
        // order typed.
        QCOMPARE(w.findChild<LiveWindow*>()->watched_words(), (QStringList{u"Drache"_s, u"Bob"_s}));
        named<QPushButton>(&w, u"btn_live"_s)->click();
        // The button is pressed while a live window is open. If the old one is replaced, it may
        // take a moment to go, so the count is given time to come down to one.
        QTRY_COMPARE(w.findChildren<LiveWindow*>().size(), 1);
    }

    void folderList_menuAndButtonsSelect()
    {
        Fixture fx;
        const QString base = fx.log_folder(u"logs"_s, {u"Anna"_s, u"Bob"_s, u"Cleo"_s});
        MainWindow w(fx.env());
        w.load_path(base);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        bool styled = false;
        // Brings up the menu at a position, picks the entry with the given text and returns the
        // texts offered. It also notes whether the menu had the program's style.
        const auto run_menu = [&](const QPoint& pos, const QString& choice) {
            const MenuSeen seen =
                popup_menu([&] { Q_EMIT folder_list(w)->customContextMenuRequested(pos); }, choice);
            styled = seen.style == MENU_STYLE;
            return seen.texts;
        };
        const QStringList entries{u"Alle auswählen"_s, u"Auswahl aufheben"_s};
        // Positions are in viewport coordinates, as visualItemRect gives them. The window has to
        // be shown for the rows to be laid out.
        const QPoint on_item = folder_list(w)->visualItemRect(folder_list(w)->item(1)).center();
        // Near the bottom edge, below the three rows, so no item lies there.
        const QPoint empty_space(5, folder_list(w)->viewport()->height() - 5);

        // On an item the menu also offers to follow that folder's log.
        const QStringList on_item_entries = QStringList{u"📡  Live mitlesen"_s, u"---"_s} + entries;
        // Selecting acts on the whole list and not just on the item under the pointer: three are
        // selected after this.
        QCOMPARE(run_menu(on_item, u"Alle auswählen"_s), on_item_entries);
        QVERIFY(styled);
        QCOMPARE(folder_list(w)->selectedItems().size(), 3);
        QCOMPARE(run_menu(empty_space, u"Auswahl aufheben"_s), entries);
        QVERIFY(folder_list(w)->selectedItems().isEmpty());

        // A click toggles one item and leaves the others selected.
        for (int row : {0, 2}) {
            QTest::mouseClick(folder_list(w)->viewport(), Qt::LeftButton, {},
                              folder_list(w)->visualItemRect(folder_list(w)->item(row)).center());
        }
        QCOMPARE(folder_list(w)->selectedItems().size(), 2);
        // The third click hits item 0 again and takes it out, which leaves item 2, Cleo.
        QTest::mouseClick(folder_list(w)->viewport(), Qt::LeftButton, {},
                          folder_list(w)->visualItemRect(folder_list(w)->item(0)).center());
        QCOMPARE(folder_list(w)->selectedItems().size(), 1);
        QCOMPARE(folder_list(w)->selectedItems().front()->text(), u"Cleo"_s);

        // These two have no object name and are told apart by their text.
        QPushButton* all = nullptr;
        QPushButton* none = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>()) {
            if (b->text() == u"Alle")
                all = b;
            if (b->text() == u"Keine")
                none = b;
        }
        QVERIFY(all && none);
        QCOMPARE(all->maximumHeight(), 24);
        all->click();
        QCOMPARE(folder_list(w)->selectedItems().size(), 3);
        none->click();
        QVERIFY(folder_list(w)->selectedItems().isEmpty());
    }

    void laterOperations_doNothingHarmful()
    {
        Fixture fx;
        const QString base = fx.log_folder(u"logs"_s, {u"Anna"_s});
        MainWindow w(fx.env());
        w.load_path(base);
        // A copy of the index from before the clicks, to show that none of them changes it.
        const LogEntries entries = w.all_entries_for_tests();
        search_input(w)->setText(u"Anna"_s);
        // Return in the search field starts a search, so the buttons below are clicked while one
        // is under way.
        QTest::keyClick(search_input(w), Qt::Key_Return);
        // The archive button runs a modal dialog of its own; its own tests drive it.
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->isEnabled() && b->parentWidget() != path_row(w) && b != btn_archiv(w))
                b->click();
        // The buttons of the path row were left out, as they ask for or forget folders; so index
        // and folder must be exactly what was loaded.
        QCOMPARE(w.all_entries_for_tests(), entries);
        QCOMPARE(w.base_path(), base);
        // The search started by Return is reset by "X" before its result can arrive.
        QCOMPARE(results_view(w)->plain_text_for_tests(), u"Neue Suche starten."_s);
    }
};

}  // namespace qm

// Creates the QApplication and runs the slots in the order they are declared.
QTEST_MAIN(qm::TestMainWindow)
#include "tst_mainwindow.moc"
