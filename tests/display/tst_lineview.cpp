#include "display/lineview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// Rows made from their number alone: a header now and then, long lines that wrap, no-break
// spaces, and margins of the kinds the views use.
class NumberedRows final : public LineRows {
public:
    explicit NumberedRows(qsizetype n, int long_every = 7)
        : _n(n)
        , _long_every(long_every)
    {}

    qsizetype size() const override { return _n; }
    RowMargins margins(qsizetype i) const override
    {
        if (i % 50 == 0)
            return {18, 6, 0};
        if (i % 11 == 5)
            return {0, 2, 28};
        return {1, 1, 0};
    }
    RowText row(qsizetype i) const override
    {
        RowText out;
        out.margins = margins(i);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(u"#c8a84b"_s));
        QTextCharFormat plain;
        plain.setForeground(QColor(u"#e6e6e6"_s));
        const QString head = u"[21:%1]\u00a0Brom\u00a0"_s.arg(i % 60, 2, 10, QChar(u'0'));
        QString body = u"Zeile %1 mit etwas Text"_s.arg(i);
        if (_long_every > 0 && i % _long_every == 3)
            body += u" und noch viel mehr Text, der umbrechen muss"_s.repeated(6);
        out.text = head + body;
        out.formats = {{0, int(head.size()), bold}, {int(head.size()), int(body.size()), plain}};
        return out;
    }
    std::shared_ptr<const LineRows> for_worker() const override
    {
        return std::make_shared<NumberedRows>(_n, _long_every);
    }

private:
    qsizetype _n;
    int _long_every;
};

// Numbered rows whose text must be fetched first, as a result's rows read their logs: the
// view may ask for a row only once it is ready.
class FetchedRows final : public LineRows {
public:
    explicit FetchedRows(qsizetype n)
        : _rows(n, 2)
    {}

    struct Fetched final : RowsFetched {
        QList<qsizetype> rows;
        Qt::HANDLE thread = nullptr;
    };

    qsizetype size() const override { return _rows.size(); }
    RowMargins margins(qsizetype i) const override { return _rows.margins(i); }
    RowText row(qsizetype i) const override
    {
        if (!ready(i))
            ++asked_before_ready;
        return _rows.row(i);
    }
    bool ready(qsizetype i) const override { return _ready.contains(i); }
    std::shared_ptr<const RowsFetched> fetch(const QList<qsizetype>& rows) const override
    {
        auto fetched = std::make_shared<Fetched>();
        fetched->rows = rows;
        fetched->thread = QThread::currentThreadId();
        return fetched;
    }
    void take(std::shared_ptr<const RowsFetched> fetched) const override
    {
        const auto* f = static_cast<const Fetched*>(fetched.get());
        fetched_on.append(f->thread);
        for (const qsizetype r : f->rows)
            _ready.insert(r);
    }

    mutable int asked_before_ready = 0;
    mutable QList<Qt::HANDLE> fetched_on;

private:
    NumberedRows _rows;
    mutable QSet<qsizetype> _ready;
};

// The rich-text document a text view would show of the same rows, one block each.
void fill_document(QTextDocument& doc, const LineRows& rows)
{
    QTextCursor cursor(&doc);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowText row = rows.row(i);
        QTextBlockFormat block;
        block.setTopMargin(row.margins.top);
        block.setBottomMargin(row.margins.bottom);
        block.setLeftMargin(row.margins.left);
        if (i == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        for (const QTextLayout::FormatRange& r : row.formats)
            cursor.insertText(row.text.mid(r.start, r.length), r.format);
    }
}

}  // namespace

class TestLineView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_stand_where_a_document_puts_them_data();
    void rows_stand_where_a_document_puts_them();
    void heights_made_beforehand_data();
    void heights_made_beforehand();
    void copied_text_is_the_documents_data();
    void copied_text_is_the_documents();
    void last_of_a_million_rows_is_reached_and_drawn();
    void scrolling_keeps_the_top_row_in_place();
    void large_copy_is_built_off_the_gui_thread();
    void rows_not_ready_are_fetched_off_the_gui_thread();
    void mouse_selects_across_rows();
};

void TestLineView::rows_stand_where_a_document_puts_them_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("long_every");
    // Every row laid out at this width first, when it is another; then the view is left at
    // the end, or scrolled back to the top to lay out every row again.
    QTest::addColumn<int>("first_width");
    QTest::addColumn<bool>("rewind");
    QTest::newRow("wide, no wrapping") << 2000 << 0 << 2000 << false;
    QTest::newRow("narrow, long lines wrap") << 420 << 3 << 420 << false;
    QTest::newRow("very narrow, most lines wrap") << 160 << 2 << 160 << false;
    // Without wrapping the estimates are exact: no row above the end needs laying out again.
    QTest::newRow("laid out very narrow, then wide") << 2000 << 2 << 160 << false;
    QTest::newRow("laid out wide, then narrow") << 420 << 3 << 2000 << true;
}

// Line by line, the text of each row starts at the height a rich-text document of the same
// blocks gives it: margins between rows collapse as between blocks, wrapped lines count.
void TestLineView::rows_stand_where_a_document_puts_them()
{
    QFETCH(int, width);
    QFETCH(int, long_every);
    QFETCH(int, first_width);
    QFETCH(bool, rewind);
    auto rows = std::make_shared<NumberedRows>(160, long_every);
    LineView view;
    view.resize(first_width, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(rows);
    // The bar comes once the rows are in, and takes its width from the text's.
    QTRY_VERIFY(view.verticalScrollBar()->isVisible());
    if (first_width != width) {
        // Heights measured at the first width must not stand at the second.
        QScrollBar* bar = view.verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + view.viewport()->height() / 2);
            QCoreApplication::processEvents();
        }
        view.resize(width, 300);
        QCoreApplication::processEvents();
        if (rewind) {
            bar->setValue(0);
            QCoreApplication::processEvents();
        }
    }

    QTextDocument doc;
    doc.setDefaultFont(view.font());
    doc.setDocumentMargin(4);
    fill_document(doc, *rows);
    doc.setTextWidth(view.viewport()->width() - 2 * 8);
    const qreal doc_height = doc.documentLayout()->documentSize().height() + 2 * 8;

    // Scrolling down lays out every row, as a document lays out every block.
    QScrollBar* bar = view.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + view.viewport()->height() / 2);
        QCoreApplication::processEvents();
    }
    // Rows left at their estimates are off by the estimate's rounding, a little per row.
    const bool estimated = first_width != width && !rewind;
    QTextBlock b = doc.begin();
    for (qsizetype i = 0; i < rows->size(); ++i, b = b.next()) {
        const qreal doc_top = b.layout()->position().y() + b.layout()->lineAt(0).y() - 4;
        const qreal tolerance = estimated ? 0.02 + 0.1 * qreal(i) : 0.02;
        QVERIFY2(qAbs(view.row_top_for_tests(i) - doc_top) < tolerance,
                 qPrintable(u"row %1: view %2, document %3"_s.arg(i)
                                .arg(view.row_top_for_tests(i))
                                .arg(doc_top)));
    }
    // The end of the scroll range shows the end of the content as the document ends it.
    QVERIFY2(qAbs(bar->maximum() + view.viewport()->height() - doc_height) <=
                 (estimated ? 1 + 0.1 * qreal(rows->size()) : 1),
             qPrintable(u"range %1 + %2, document %3"_s.arg(bar->maximum())
                            .arg(view.viewport()->height())
                            .arg(doc_height)));
}

void TestLineView::heights_made_beforehand_data()
{
    QTest::addColumn<int>("estimate_off_by");
    QTest::newRow("for the view's font") << 0;
    // Made for another font: the view makes them again.
    QTest::newRow("for another font") << 64 * 3;
}

// Heights made off the GUI thread put every row where the view's own would.
void TestLineView::heights_made_beforehand()
{
    QFETCH(int, estimate_off_by);
    auto rows = std::make_shared<NumberedRows>(400, 3);
    LineView own, given;
    for (LineView* view : {&own, &given}) {
        view->resize(420, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    own.set_rows(rows);
    given.set_rows(rows, -1,
                   LineView::estimate_heights(*rows, given.line_estimate() + estimate_off_by));
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < rows->size(); ++i)
        QCOMPARE(given.row_top_for_tests(i), own.row_top_for_tests(i));
    QCOMPARE(given.verticalScrollBar()->maximum(), own.verticalScrollBar()->maximum());
}

void TestLineView::copied_text_is_the_documents_data()
{
    QTest::addColumn<int>("from_row");
    QTest::addColumn<int>("from_pos");
    QTest::addColumn<int>("to_row");
    QTest::addColumn<int>("to_pos");
    QTest::newRow("within a row") << 3 << 2 << 3 << 17;
    QTest::newRow("a whole row") << 4 << 0 << 4 << 33;
    QTest::newRow("over no-break spaces") << 9 << 5 << 9 << 14;
    QTest::newRow("across rows") << 2 << 10 << 5 << 4;
    QTest::newRow("backwards across rows") << 60 << 3 << 47 << 8;
    QTest::newRow("from a row's end to the next's start") << 5 << 999 << 6 << 0;
    QTest::newRow("across a header") << 48 << 0 << 52 << 6;
    QTest::newRow("all") << 0 << 0 << 119 << 999;
}

// What copying gives equals what a text view gives for the same selection of its document.
void TestLineView::copied_text_is_the_documents()
{
    QFETCH(int, from_row);
    QFETCH(int, from_pos);
    QFETCH(int, to_row);
    QFETCH(int, to_pos);
    auto rows = std::make_shared<NumberedRows>(120);
    QTextDocument doc;
    fill_document(doc, *rows);
    const auto place = [&](int row, int pos) {
        const QTextBlock b = doc.findBlockByNumber(row);
        return b.position() + std::min(pos, b.length() - 1);
    };
    QTextCursor cursor(&doc);
    cursor.setPosition(place(from_row, from_pos));
    cursor.setPosition(place(to_row, to_pos), QTextCursor::KeepAnchor);
    const QString expected = cursor.selection().toPlainText();

    LineView view;
    view.resize(600, 300);
    view.set_rows(rows);
    view.select({from_row, std::min<int>(from_pos, rows->row(from_row).text.size())},
                {to_row, std::min<int>(to_pos, rows->row(to_row).text.size())});
    QCOMPARE(view.selected_text(), expected);
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

// The end of a million rows is one jump away, and only the rows in sight are laid out.
void TestLineView::last_of_a_million_rows_is_reached_and_drawn()
{
    auto rows = std::make_shared<NumberedRows>(1'000'000);
    LineView view;
    view.resize(700, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(rows);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &end);
    view.viewport()->repaint();
    QVERIFY(view.laid_out_rows_for_tests() < 200);
    // The last row's text ends inside the viewport: it is drawn.
    const qsizetype last = rows->size() - 1;
    QVERIFY(view.top_row() > last - 60);
    const QRect text = view.viewport()->rect();
    const RowPosition at_bottom = view.position_at(QPoint(20, text.height() - 14));
    QCOMPARE(at_bottom.row, last);
    QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // And back to the top.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(&view, &home);
    QCOMPARE(view.top_row(), 0);
}

// Rows measured taller than their estimate push the rows below down, never the top row.
void TestLineView::scrolling_keeps_the_top_row_in_place()
{
    auto rows = std::make_shared<NumberedRows>(5000, 2);
    LineView view;
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(rows);
    view.scroll_to_row(2500);
    QCOMPARE(view.top_row(), 2500);
    view.viewport()->repaint();
    QCOMPARE(view.top_row(), 2500);
    QCOMPARE(view.position_at(QPoint(20, 12 + 2)).row, 2500);
    // A step of the wheel moves by pixels, some rows at most.
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->value() + 20);
    QVERIFY(view.top_row() >= 2500 && view.top_row() <= 2502);
}

void TestLineView::large_copy_is_built_off_the_gui_thread()
{
    auto rows = std::make_shared<NumberedRows>(200'000);
    LineView view;
    view.resize(600, 300);
    view.set_rows(rows);
    view.select_all();
    QSignalSpy copied(&view, &LineView::copied);
    view.copy();
    // Nothing was copied yet: the text is put together elsewhere.
    QCOMPARE(copied.count(), 0);
    QVERIFY(copied.wait(20000));
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(text, rows_text(*rows, {0, 0}, {rows->size() - 1, 1 << 30}));
    QCOMPARE(text.count(u'\n'), rows->size() - 1);
}

// Drawn empty at first, then as rows at hand are: the same places, the top row kept.
void TestLineView::rows_not_ready_are_fetched_off_the_gui_thread()
{
    auto fetched = std::make_shared<FetchedRows>(5000);
    LineView view;
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(fetched, 2500);
    view.viewport()->repaint();
    QCOMPARE(view.laid_out_rows_for_tests(), 0);
    QTRY_VERIFY(!fetched->fetched_on.isEmpty());
    view.viewport()->repaint();
    QVERIFY(view.laid_out_rows_for_tests() > 0);
    QCOMPARE(fetched->asked_before_ready, 0);
    QVERIFY(!fetched->fetched_on.contains(QThread::currentThreadId()));
    QCOMPARE(view.top_row(), 2500);
    for (qsizetype r = 2500; r < 2510; ++r)
        QVERIFY2(fetched->ready(r), qPrintable(QString::number(r)));

    LineView at_hand;
    at_hand.resize(300, 400);
    at_hand.show();
    QVERIFY(QTest::qWaitForWindowExposed(&at_hand));
    at_hand.set_rows(std::make_shared<NumberedRows>(5000, 2), 2500);
    at_hand.viewport()->repaint();
    for (qsizetype r = 2500; r < 2510; ++r)
        QCOMPARE(view.row_top_for_tests(r) - view.row_top_for_tests(2500),
                 at_hand.row_top_for_tests(r) - at_hand.row_top_for_tests(2500));
}

void TestLineView::mouse_selects_across_rows()
{
    auto rows = std::make_shared<NumberedRows>(100, 0);
    LineView view;
    view.resize(800, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_rows(rows);
    QWidget* port = view.viewport();
    // From the start of the first row's text to the middle of a lower row.
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(12, 14));
    QTest::mouseMove(port, QPoint(200, 150));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(200, 150));
    const RowPosition end = view.position_at(QPoint(200, 150));
    QVERIFY(end.row > 1);
    QCOMPARE(view.selected_text(), rows_text(*rows, {0, 0}, end));
    // Shift-click moves the selection's end, keeping its start.
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 250));
    const RowPosition further = view.position_at(QPoint(300, 250));
    QCOMPARE(view.selected_text(), rows_text(*rows, {0, 0}, further));
    // Ctrl+A takes every row.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view.selected_text().count(u'\n'), rows->size() - 1);
}

QTEST_MAIN(TestLineView)
#include "tst_lineview.moc"
