/*
 * Checks searching inside a LineView: how places are counted, stepped through, driven by keys and
 * drawn. Each test hands the view a TextRows built from plain strings, starts a search by calling
 * the view or typing into its find bar, then reads back the count, the current place, the bar's
 * label or the marks of a row. The expected counts come from plain_count, a separate counter, so
 * the view is not measured against itself. Current places are numbered from 0 in the view and from
 * 1 in the label.
 */
#include "display/findbar.h"
#include "display/lineview.h"
#include "support/foldcount.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qm;
using qm::test::plain_count;

namespace {

// Rows given as texts; every other one marks the term, as the hit lines of a result do.
class TextRows final : public LineRows {
public:
    explicit TextRows(QStringList texts)
        : _texts(std::make_shared<const QStringList>(std::move(texts)))
    {}

    qsizetype size() const override { return _texts->size(); }
    RowMargins margins(qsizetype) const override { return {1, 1, 0}; }
    RowText row(qsizetype i) const override
    {
        RowText out;
        out.text = (*_texts)[i];
        QTextCharFormat plain;
        plain.setForeground(QColor(u"#e6e6e6"_s));
        // One format spans the whole row, so any other colour the tests find in a row comes from
        // the view's own marks.
        out.formats = {{0, int(out.text.size()), plain}};
        return out;
    }
    std::shared_ptr<const LineRows> for_worker() const override
    {
        // The worker gets an object of its own; copying the QStringList only shares its data, so
        // this stays cheap for many rows.
        return std::make_shared<TextRows>(*_texts);
    }
    bool marks_term(qsizetype i) const override { return i % 2 == 0; }

private:
    std::shared_ptr<const QStringList> _texts;
};

// The same seed gives the same rows on every run, so a failure can be repeated. The default
// letters mix the characters whose case folding is awkward: sharp s in both cases, long s and
// umlauts.
QStringList random_rows(qsizetype n, quint32 seed, const QString& letters = u"aAsSſßẞäÄöüÜ x"_s,
                        int longest = 30)
{
    QRandomGenerator random(seed);
    QStringList rows;
    for (qsizetype i = 0; i < n; ++i) {
        QString row;
        // The upper bound is exclusive: with longest = 30 a row has 0 to 29 letters, so empty rows
        // occur too.
        const int length = random.bounded(0, longest);
        for (int k = 0; k < length; ++k)
            row += letters[random.bounded(int(letters.size()))];
        rows.append(row);
    }
    return rows;
}

// Looks the bar up by its object name and gives null if the view has no such child; callers use
// the result unchecked.
FindBar* bar_of(const LineView& view)
{
    return view.findChild<FindBar*>(u"find_bar"_s);
}

}  // namespace

// Qt Test runs each slot ending in _data first, then the slot of the same name once for every row
// of that table.
class TestFindInView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void count_is_the_plain_count_data();
    void count_is_the_plain_count();
    void steps_wrap_round_data();
    void steps_wrap_round();
    void keys_open_step_and_close_only_the_bar();
    void places_and_marked_term_are_drawn();
};

void TestFindInView::count_is_the_plain_count_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("term");
    QTest::addColumn<qsizetype>("expected");  // -1: whatever the plain count says
    const QStringList small = {u"Die Taverne am Markt"_s,   u"TAVERNE, taverne, TaVeRnE"_s,
                               u"Straße und STRAẞE"_s,      u"Strasse ist keine Straße"_s,
                               u"ſehr ſchön, Sehr Schön"_s, u"Äpfel ÄPFEL äpfel"_s};
    // One place in the first row and three in the second make 4.
    QTest::newRow("ASCII in any case") << small << u"taverne"_s << qsizetype(4);
    QTest::newRow("umlaut in any case") << small << u"äPFEL"_s << qsizetype(3);
    // Two places in "Straße und STRAẞE" and one in "keine Straße"; the "Strasse" beside it must
    // not count.
    QTest::newRow("sharp s and its capital, never ss") << small << u"straße"_s << qsizetype(3);
    QTest::newRow("ss never sharp s") << small << u"strasse"_s << qsizetype(1);
    QTest::newRow("long s as s") << small << u"sehr sch"_s << qsizetype(2);
    // Places are taken at letters 0 and 2; the fifth letter is left over. Overlapping places would
    // give 4.
    QTest::newRow("places do not overlap") << QStringList{u"aaaaa"_s} << u"aa"_s << qsizetype(2);
    QTest::newRow("no place") << small << u"zwerg"_s << qsizetype(0);
    // Past FIND_ROWS_ON_GUI rows the count is made off the GUI thread.
    QTest::newRow("random, counted on the GUI thread")
        << random_rows(400, 7) << u"sä"_s << qsizetype(-1);
    QTest::newRow("random, counted off the GUI thread")
        << random_rows(LineView::FIND_ROWS_ON_GUI * 3, 11) << u"aſ"_s << qsizetype(-1);
    // Rows of up to 199 letters match throughout when case is ignored, so the longest holds four
    // places of 40 letters, end to end.
    QTest::newRow("random, long term")
        << random_rows(3000, 13, u"aA"_s, 200) << u"a"_s.repeated(40) << qsizetype(-1);
}

void TestFindInView::count_is_the_plain_count()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, term);
    QFETCH(qsizetype, expected);
    const qsizetype plain = plain_count(rows, term);
    // A fixed number also checks plain_count itself. For random rows it must at least be above 0,
    // or the comparison would pass without testing a match.
    if (expected >= 0)
        QCOMPARE(plain, expected);
    else
        QVERIFY(plain > 0);
    LineView view;
    view.resize(500, 300);
    view.set_rows(std::make_shared<TextRows>(rows));
    // The spy has to exist before find(), as a count made on the GUI thread may be reported before
    // that call returns.
    QSignalSpy counted(&view, &LineView::find_counted);
    view.find(term);
    if (rows.size() > LineView::FIND_ROWS_ON_GUI) {
        // Counted in the background, the window going on meanwhile.
        QCOMPARE(view.find_count(), -1);
        QCOMPARE(bar_of(view)->count_text(), u"Zähle…"_s);
    }
    // Retrying lets the event loop run, which a count from another thread needs to arrive; it also
    // passes at once if the signal has already come.
    QTRY_COMPARE(counted.size(), 1);
    QCOMPARE(view.find_count(), plain);
    const QString label = bar_of(view)->count_text();
    QCOMPARE(label, plain == 0 ? u"Keine Treffer"_s : u"1 von %1"_s.arg(plain));
}

void TestFindInView::steps_wrap_round_data()
{
    QTest::addColumn<QList<int>>("steps");
    // Index from 0 among three places. For {-1, -1, 1} it goes 0, 2, 1, 2.
    QTest::addColumn<qsizetype>("current");
    QTest::newRow("none") << QList<int>{} << qsizetype(0);
    QTest::newRow("on") << QList<int>{1, 1} << qsizetype(2);
    QTest::newRow("past the last to the first") << QList<int>{1, 1, 1} << qsizetype(0);
    QTest::newRow("back from the first to the last") << QList<int>{-1} << qsizetype(2);
    QTest::newRow("back and on") << QList<int>{-1, -1, 1} << qsizetype(2);
}

void TestFindInView::steps_wrap_round()
{
    QFETCH(QList<int>, steps);
    QFETCH(qsizetype, current);
    // Places in rows 2, 40 and 90 of a view that shows few rows: each step brings its row in.
    QStringList rows(100, u"nichts"_s);
    rows[2] = u"der Zwerg"_s;
    rows[40] = u"ZWERG"_s;
    rows[90] = u"zwerge"_s;
    LineView view;
    view.resize(400, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(std::make_shared<TextRows>(rows));
    view.open_find();
    QTest::keyClicks(bar_of(view)->field(), u"zwerg"_s);
    // Read without retrying: the test relies on 100 rows being counted by the time the typing
    // returns.
    QCOMPARE(view.find_count(), 3);
    for (int step : steps)
        view.find_step(step);
    QCOMPARE(view.find_current(), current);
    const qsizetype row = QList<qsizetype>{2, 40, 90}[current];
    QCOMPARE(view.find_current_row(), row);
    // The current row must lie between the top row and the row found 5 pixels above the viewport's
    // lower edge.
    QVERIFY(view.top_row() <= row);
    QVERIFY(view.position_at(QPoint(5, view.viewport()->height() - 5)).row >= row);
    QCOMPARE(bar_of(view)->count_text(), u"%1 von 3"_s.arg(current + 1));
}

// In a dialog, as the log viewer and the archive are: Ctrl+F opens the bar, Enter and F3 step
// on, Shift with them steps back, and Escape closes the bar while the dialog stays open.
void TestFindInView::keys_open_step_and_close_only_the_bar()
{
    QDialog dialog;
    auto* view = new LineView;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // With a default button, an Enter that got past the find field would accept and close the
    // dialog, which the visibility check below would catch.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    QStringList rows(30, u"Brom sagt etwas"_s);
    view->set_rows(std::make_shared<TextRows>(rows));
    dialog.resize(500, 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus starts outside the view, so Ctrl+F has to work from elsewhere in the dialog.
    buttons->button(QDialogButtonBox::Cancel)->setFocus();

    QTest::keyClick(&dialog, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(view->find_open());
    QLineEdit* field = bar_of(*view)->field();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, u"BROM"_s);
    QCOMPARE(view->find_count(), 30);
    // Typing has already made place 0 current, so the first Enter leads to 1.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(view->find_current(), 1);
    QTest::keyClick(field, Qt::Key_F3);
    QCOMPARE(view->find_current(), 2);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(view->find_current(), 0);
    QVERIFY(dialog.isVisible());

    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!view->find_open());
    QVERIFY(dialog.isVisible());
    // A dialog's result is Rejected from the start, so this catches an accept; the visibility
    // check above catches a reject.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Row 0 held the current place, so its mark must go with the bar.
    QVERIFY(view->marks_of(0).isEmpty());
}

// The places in sight are drawn in the found colour, the current one in its own; the marked
// term only in rows that mark it.
void TestFindInView::places_and_marked_term_are_drawn()
{
    QStringList rows = {u"Zwerg Zwerg"_s, u"ein Zwerg"_s, u"Zwerg"_s};
    LineView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(std::make_shared<TextRows>(rows));

    view.set_marked_term(u"zwerg"_s);
    QCOMPARE(view.marks_of(0).size(), 2);
    // The second "Zwerg" starts after five letters and a space. Row 1 holds the term too but is
    // odd, so TextRows does not let it be marked.
    QCOMPARE(view.marks_of(0)[1].start, 6);
    QCOMPARE(view.marks_of(1).size(), 0);
    QCOMPARE(view.marks_of(2).size(), 1);
    // Grabs the viewport as painted and stops at the first pixel of exactly this colour, so it
    // tests the drawing and not just the list of marks.
    const auto has_colour = [&view](const QColor& colour) {
        const QImage image = view.viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    QVERIFY(has_colour(LineView::FOUND_COLOR));
    QVERIFY(!has_colour(LineView::CURRENT_COLOR));

    // The marked term is cleared first, so that the marks read below come from the search alone.
    view.set_marked_term({});
    view.open_find();
    view.find(u"ein"_s);
    QCOMPARE(view.marks_of(0).size(), 0);
    // Row 1 gets a mark here although marks_term() is false for it: that rule holds for the marked
    // term, not for found places. As the only place it is also the current one.
    const QList<QTextLayout::FormatRange> marks = view.marks_of(1);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].start, 0);
    QCOMPARE(marks[0].length, 3);
    QCOMPARE(marks[0].format.background().color(), LineView::CURRENT_COLOR);
    QVERIFY(has_colour(LineView::CURRENT_COLOR));
}

QTEST_MAIN(TestFindInView)
#include "tst_findinview.moc"
