#include "display/documentfeed.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace qm {

QThreadPool& view_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // Should a window not have waited, work still running must end before the process.
        qAddPostRoutine(wait_for_view_jobs);
        return p;
    }();
    return *pool;
}

void wait_for_view_jobs()
{
    view_pool().waitForDone();
}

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

}  // namespace

DocumentFeed::DocumentFeed(QTextEdit* view)
    : QObject(view)
    , _view(view)
    , _latest(std::make_shared<std::atomic<quint64>>(0))
{
    view_pool();
}

DocumentFeed::~DocumentFeed()
{
    cancel();
}

void DocumentFeed::cancel()
{
    ++*_latest;
    _pending = false;
}

void DocumentFeed::show_html(const QString& html)
{
    ++*_latest;
    _pending = false;
    _hand_over(DocumentSetup(*_view->document()).make(html, this));
}

void DocumentFeed::show_built(std::function<QString()> build)
{
    show_document(
        [build = std::move(build)](QTextDocument& doc, const std::function<bool()>& overtaken) {
            const QString html = build();
            if (!overtaken())
                doc.setHtml(html);
        });
}

void DocumentFeed::show_document(Fill fill)
{
    const quint64 generation = ++*_latest;
    _pending = true;
    auto* watcher = new QFutureWatcher<BuiltDocumentPtr>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        const BuiltDocumentPtr built = watcher->result();
        watcher->deleteLater();
        if (generation != _latest->load() || !built->doc)
            return;
        QTextDocument* doc = std::exchange(built->doc, nullptr);
        _pending = false;
        _hand_over(doc);
    });
    watcher->setFuture(QtConcurrent::run(
        &view_pool(), [latest = _latest, generation, fill = std::move(fill),
                       setup = DocumentSetup(*_view->document()), gui = thread()] {
            auto built = std::make_shared<BuiltDocument>();
            const std::function<bool()> overtaken = [&] {
                return latest->load() != generation;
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
        }));
}

void DocumentFeed::_hand_over(QTextDocument* doc)
{
    doc->setParent(this);
    // The view deletes a document of its own itself; ours goes once this event is over, so
    // that its deletion is not added to this one.
    QTextDocument* old = _view->document();
    const bool ours = old->parent() == this;
    _view->setDocument(doc);
    if (ours)
        old->deleteLater();
    Q_EMIT shown();
}

}  // namespace qm
