#include "display/documentfeed.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

struct Shape {
    int lines = 0;
    int wrap_every = 0;  // every n-th line is long enough to wrap; 0 for none
    int hide_every = 0;  // every n-th block is hidden; 0 for none
    bool hide_last = false;
};

// Lines of a few coloured runs each, as the views write them.
void fill(QTextDocument& doc, const Shape& shape)
{
    QTextCursor cursor(&doc);
    QTextCharFormat time;
    time.setForeground(QColor(0x6b, 0x72, 0x80));
    QTextCharFormat name;
    name.setForeground(QColor(0xc8, 0xa8, 0x4b));
    name.setFontWeight(QFont::Bold);
    QTextCharFormat text;
    text.setFontItalic(true);
    for (int i = 0; i < shape.lines; ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(u"[21:%1] "_s.arg(i % 60, 2, 10, QChar(u'0')), time);
        cursor.insertText(u"Speaker %1"_s.arg(i % 17), name);
        QString message = u": line %1 of the test"_s.arg(i);
        if (shape.wrap_every > 0 && i % shape.wrap_every == 0)
            message += u" and a long tail that will not fit on one line of the view"_s.repeated(6);
        cursor.insertText(message, text);
    }
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        const bool last = b == doc.lastBlock();
        if ((shape.hide_every > 0 && b.blockNumber() % shape.hide_every == shape.hide_every - 1) ||
            (last && shape.hide_last))
            b.setVisible(false);
    }
}

// The layout has reached the last block that it lays out at all.
bool laid_out_to_the_end(const QTextDocument& doc)
{
    for (QTextBlock b = doc.lastBlock(); b.isValid(); b = b.previous())
        if (b.isVisible())
            return b.layout()->lineCount() > 0;
    return true;
}

}  // namespace

class TestDocumentFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paced_layout_equals_qt_layout_data();
    void paced_layout_equals_qt_layout();
    void replaced_document_goes_off_the_gui_thread();
};

void TestDocumentFeed::paced_layout_equals_qt_layout_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("wrap_every");
    QTest::addColumn<int>("hide_every");
    QTest::addColumn<bool>("hide_last");
    QTest::newRow("short lines") << 12000 << 0 << 0 << false;
    QTest::newRow("lines that wrap") << 8000 << 3 << 0 << false;
    QTest::newRow("hidden blocks, the last one too") << 8000 << 5 << 7 << true;
}

// A large document handed to a view is laid out in small bites by the feed, after Qt's timer
// took the first ones. At the end every block must stand where Qt's own layout puts it, in a
// view of the same size, and no block may be left out, also with hidden blocks about.
void TestDocumentFeed::paced_layout_equals_qt_layout()
{
    QFETCH(int, lines);
    QFETCH(int, wrap_every);
    QFETCH(int, hide_every);
    QFETCH(bool, hide_last);
    const Shape shape{lines, wrap_every, hide_every, hide_last};

    QTextEdit paced;
    paced.setReadOnly(true);
    paced.resize(700, 400);
    paced.show();
    DocumentFeed feed(&paced);
    QSignalSpy shown(&feed, &DocumentFeed::shown);
    feed.show_document(
        [shape](QTextDocument& doc, const std::function<bool()>&) { fill(doc, shape); });
    QVERIFY(shown.wait(30000));

    QTextEdit plain;
    plain.setReadOnly(true);
    plain.resize(700, 400);
    plain.show();
    auto* reference = new QTextDocument(&plain);
    reference->setUndoRedoEnabled(false);
    reference->setDefaultFont(paced.document()->defaultFont());
    reference->setDocumentMargin(paced.document()->documentMargin());
    fill(*reference, shape);
    plain.setDocument(reference);

    QTextDocument* doc = paced.document();
    QTRY_VERIFY_WITH_TIMEOUT(laid_out_to_the_end(*doc), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(laid_out_to_the_end(*reference), 60000);
    QCOMPARE(doc->blockCount(), reference->blockCount());
    QCOMPARE(doc->documentLayout()->documentSize(), reference->documentLayout()->documentSize());
    QTextBlock b = doc->firstBlock();
    QTextBlock r = reference->firstBlock();
    for (; b.isValid() && r.isValid(); b = b.next(), r = r.next()) {
        QCOMPARE(b.layout()->lineCount(), r.layout()->lineCount());
        QCOMPARE(doc->documentLayout()->blockBoundingRect(b),
                 reference->documentLayout()->blockBoundingRect(r));
    }
}

// A replaced document whose layout has ended is taken apart on the memory thread; one replaced
// while its layout still runs goes on the GUI thread, whose timers it holds. Either way it
// goes, without a word from Qt about timers or threads.
void TestDocumentFeed::replaced_document_goes_off_the_gui_thread()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QTextEdit view;
    view.setReadOnly(true);
    view.resize(700, 400);
    view.show();
    DocumentFeed feed(&view);
    QSignalSpy shown(&feed, &DocumentFeed::shown);
    const auto show = [&](int lines) {
        feed.show_document(
            [lines](QTextDocument& doc, const std::function<bool()>&) { fill(doc, Shape{lines}); });
        return shown.wait(30000);
    };

    for (const bool wait_for_layout : {true, false}) {
        // The unwaited document is large enough that its layout cannot end before it is replaced.
        QVERIFY(show(wait_for_layout ? 3000 : 30000));
        QTextDocument* first = view.document();
        if (wait_for_layout) {
            QTRY_VERIFY_WITH_TIMEOUT(laid_out_to_the_end(*first), 30000);
            // The last block laid out still leaves Qt's one-off size report pending; the layout
            // has ended once that has run.
            QTest::qWait(100);
        }
        QThread* gone_on = nullptr;
        bool gone = false;
        connect(
            first, &QObject::destroyed, first,
            [&] {
                gone_on = QThread::currentThread();
                gone = true;
            },
            Qt::DirectConnection);
        const bool laid_out_when_replaced = laid_out_to_the_end(*first);
        QVERIFY(show(10));
        QTRY_VERIFY_WITH_TIMEOUT(gone, 10000);
        if (laid_out_when_replaced)
            QVERIFY(gone_on != QThread::currentThread());
        else
            QCOMPARE(gone_on, QThread::currentThread());
    }
}

QTEST_MAIN(TestDocumentFeed)
#include "tst_documentfeed.moc"
