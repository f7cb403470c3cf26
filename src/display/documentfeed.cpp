#include "display/documentfeed.h"

#include "base/allocator.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace qm {

namespace {

// What a new document takes over from the view's current one, so that it looks exactly as if
// the markup had been set into the view.
struct DocumentSetup {
    QFont font;
    QString style_sheet;
    qreal margin;

    explicit DocumentSetup(const QTextDocument& current)
        : font(current.defaultFont())
        , style_sheet(current.defaultStyleSheet())
        , margin(current.documentMargin())
    {}

    QTextDocument* make(QObject* parent = nullptr) const
    {
        auto* doc = new QTextDocument(parent);
        doc->setUndoRedoEnabled(false);
        doc->setDefaultFont(font);
        doc->setDefaultStyleSheet(style_sheet);
        doc->setDocumentMargin(margin);
        return doc;
    }
    QTextDocument* make(const QString& html, QObject* parent = nullptr) const
    {
        QTextDocument* doc = make(parent);
        doc->setHtml(html);
        return doc;
    }
};

// Owns a finished document until the view takes it. One that nobody takes is deleted on the
// GUI thread, where it was moved.
struct BuiltDocument {
    QTextDocument* doc = nullptr;

    BuiltDocument() = default;
    BuiltDocument(const BuiltDocument&) = delete;
    BuiltDocument& operator=(const BuiltDocument&) = delete;
    ~BuiltDocument()
    {
        if (doc)
            doc->deleteLater();
    }
};
using BuiltDocumentPtr = std::shared_ptr<BuiltDocument>;

// Qt lays a large document out on the GUI thread a step at a time, each step started by a
// repeating timer of the document's layout and twice as long as the one before, up to 200,000
// characters: on a document of some megabytes that is up to 100 ms per step, during which the
// window stands still. The pacer takes that timer's events and lays the document out itself in
// slices of a few milliseconds, block by block as Qt would, until the end; Qt's other timer of
// the layout, which reports the size as it grows (interval 0), passes untouched. What is laid out,
// and in which order, is unchanged; only the size of the bites is. Should a slice bring no
// progress, the pacer steps aside and Qt's steps go on.
class LayoutPacer final : public QObject {
public:
    explicit LayoutPacer(QTextDocument* doc)
        : QObject(doc)
        , _doc(doc)
    {
        doc->documentLayout()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (_stepped_aside || event->type() != QEvent::Timer)
            return false;
        if (watched != _doc->documentLayout() ||
            !is_layout_step(watched, static_cast<QTimerEvent*>(event)->timerId()))
            return false;
        const int unlaid = first_unlaid_block();
        if (unlaid < 0)
            return false;
        if (lay_out_slice(unlaid))
            return true;
        _stepped_aside = true;
        return false;
    }

private:
    static constexpr qint64 SLICE_NS = 8'000'000;
    // Blocks laid out in one call between two looks at the clock: some milliseconds of lines.
    static constexpr int BLOCKS_PER_CALL = 50;

    // The layout's stepping timer repeats at an interval; its size report is a one-off of 0 ms.
    static bool is_layout_step(QObject* layout, int timer_id)
    {
        const QAbstractEventDispatcher* dispatcher =
            QAbstractEventDispatcher::instance(layout->thread());
        if (!dispatcher)
            return false;
        const QList<QAbstractEventDispatcher::TimerInfo> timers =
            dispatcher->registeredTimers(layout);
        for (const QAbstractEventDispatcher::TimerInfo& t : timers)
            if (t.timerId == timer_id)
                return t.interval > 0;
        return false;
    }

    static bool laid_out(const QTextBlock& block) { return block.layout()->lineCount() > 0; }

    // The layout runs from the top, so the blocks with lines come first; -1 once all have them.
    int first_unlaid_block() const
    {
        int lo = 0;
        int hi = _doc->blockCount();
        if (hi == 0 || laid_out(_doc->lastBlock()))
            return -1;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (laid_out(_doc->findBlockByNumber(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // Lays out from block `from` on for about one slice; false if nothing moved.
    bool lay_out_slice(int from)
    {
        QAbstractTextDocumentLayout* layout = _doc->documentLayout();
        const int last = _doc->blockCount() - 1;
        QElapsedTimer clock;
        clock.start();
        int next = from;
        while (next <= last && clock.nsecsElapsed() < SLICE_NS) {
            const QTextBlock target = visible_near(next, std::min(next + BLOCKS_PER_CALL, last));
            if (!target.isValid())
                break;
            // Asking where a block stands lays the document out up to it.
            layout->blockBoundingRect(target);
            if (!laid_out(target))
                break;
            next = target.blockNumber() + 1;
        }
        return next > from;
    }

    // The last visible block from `from` to `to`, else the first one after `to`: the layout
    // passes hidden blocks by, and asking for one lays out nothing.
    QTextBlock visible_near(int from, int to) const
    {
        QTextBlock b = _doc->findBlockByNumber(to);
        for (QTextBlock back = b; back.isValid() && back.blockNumber() >= from;
             back = back.previous())
            if (back.isVisible())
                return back;
        for (b = b.next(); b.isValid(); b = b.next())
            if (b.isVisible())
                return b;
        return {};
    }

    QTextDocument* _doc;
    bool _stepped_aside = false;
};

bool has_live_timers(QObject* object)
{
    const QAbstractEventDispatcher* dispatcher =
        QAbstractEventDispatcher::instance(object->thread());
    if (!dispatcher)
        return false;
    if (!dispatcher->registeredTimers(object).isEmpty())
        return true;
    const QList<QObject*> children = object->findChildren<QObject*>();
    for (QObject* child : children)
        if (!dispatcher->registeredTimers(child).isEmpty())
            return true;
    return false;
}

// Taking a document of tens of thousands of blocks apart costs the GUI thread 10-20 ms. A
// document whose layout has ended has no timer left: it is cut loose from the GUI thread and
// goes on the memory thread. (No give-back follows: handing pages back holds the heap's lock
// that the GUI thread allocates under, and after every spam toggle that made the log viewer
// wait 50-60 ms.) One whose layout still runs has live timers, which only their own thread
// may stop; it goes with the next turn of the event loop.
void let_go(QTextDocument* doc)
{
    if (has_live_timers(doc)) {
        doc->deleteLater();
        return;
    }
    doc->setParent(nullptr);
    doc->moveToThread(nullptr);
    run_on_memory_thread([doc] { delete doc; });
}

}  // namespace

DocumentFeed::DocumentFeed(QTextEdit* view)
    : QObject(view)
    , _view(view)
    , _runner(new WorkRunner(this, WorkRunner::Place::Pool))
{}

DocumentFeed::~DocumentFeed()
{
    cancel();
}

void DocumentFeed::cancel()
{
    _runner->cancel();
    _pending = false;
}

void DocumentFeed::show_html(const QString& html)
{
    cancel();
    _hand_over(DocumentSetup(*_view->document()).make(html, this));
}

void DocumentFeed::show_document(Fill fill)
{
    _pending = true;
    _runner->start(
        [fill = std::move(fill), setup = DocumentSetup(*_view->document()),
         gui = thread()](WorkProgress& progress) {
            auto built = std::make_shared<BuiltDocument>();
            const std::function<bool()> overtaken = [&progress] {
                return progress.stopped();
            };
            if (overtaken())
                return built;
            std::unique_ptr<QTextDocument> doc(setup.make());
            fill(*doc, overtaken);
            if (overtaken())
                return built;
            doc->moveToThread(gui);
            built->doc = doc.release();
            return built;
        },
        [this](const BuiltDocumentPtr& built) {
            if (!built->doc)
                return;
            QTextDocument* doc = std::exchange(built->doc, nullptr);
            _pending = false;
            _hand_over(doc);
        });
}

void DocumentFeed::_hand_over(QTextDocument* doc)
{
    doc->setParent(this);
    new LayoutPacer(doc);
    // The view deletes a document of its own itself; ours goes after this event, so that its
    // deletion is not added to this one.
    QTextDocument* old = _view->document();
    const bool ours = old->parent() == this;
    _view->setDocument(doc);
    if (ours)
        let_go(old);
    Q_EMIT shown();
}

}  // namespace qm
