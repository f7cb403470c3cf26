#pragma once

#include "base/work.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QTextDocument;
class QTextEdit;

namespace qm {

// Fills a read-only QTextEdit (the character list's) without parsing large markup on the GUI
// thread. Parsing HTML into a document costs seconds for tens of thousands of lines, while
// handing a finished document to the view costs milliseconds; so the document is written on
// view_pool(), and the finished one replaces the view's one. The latest request
// wins: the document of a request that another one overtook is dropped, and until the latest
// arrives the view keeps what it showed.
class DocumentFeed final : public QObject {
    Q_OBJECT

public:
    explicit DocumentFeed(QTextEdit* view);
    ~DocumentFeed() override;

    // Parses `html` here and shows it at once: for short fixed texts.
    void show_html(const QString& html);
    // Shows the document that `fill` writes; `fill` runs on view_pool() with a new empty
    // document set up like the view's, and must touch no state of the GUI thread. `overtaken`
    // holds once another request came: the fill may stop there, its document is dropped.
    using Fill = std::function<void(QTextDocument& doc, const std::function<bool()>& overtaken)>;
    void show_document(Fill fill);

    // Drops the request still pending: its build stops at the next step, and the view keeps
    // what it shows.
    void cancel();

    // True while the latest request has not reached the view.
    bool pending() const { return _pending; }

Q_SIGNALS:
    // The view shows the result of the latest request.
    void shown();

private:
    void _hand_over(QTextDocument* doc);

    QTextEdit* _view;
    // Builds on view_pool(); a build gives up early once another request took its place.
    WorkRunner* _runner;
    bool _pending = false;
};

}  // namespace qm
