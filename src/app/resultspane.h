#pragma once

#include "base/osconventions.h"
#include "display/resultsrender.h"
#include "logs/logentry.h"
#include "search/scanengine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QMenu;
class QPoint;
class QTextEdit;

namespace qm {

class DocumentFeed;

// The right side of the main window: the results view above the list of files with hits.
// The view's document is built in the background; a step's file list waits for its view, so
// that the two change together.
class ResultsPane final : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPane(const OsConventions& os, QWidget* parent = nullptr);
    // Waits for the view's builds still running.
    ~ResultsPane() override;

    QTextEdit* results_view = nullptr;
    QListWidget* file_list = nullptr;
    // Where the view cuts a large result.
    qsizetype max_shown_lines = MAX_SHOWN_LINES;

    // Shows a short fixed text at once.
    void show_text(const QString& html);
    // Shows `hits` as the view renders them; with `files`, the file list takes them when the
    // view is ready. Without, a step still waiting keeps waiting for this view.
    void show_hits(const HitGroups& hits, bool hide_spam,
                   std::optional<LogEntries> files = std::nullopt);
    // Fills the file list of the waiting step; false when no step is waiting.
    bool take_step();
    // Forgets the waiting step: a view that still arrives changes no file list.
    void drop_step();
    // The view's latest request is still being built.
    bool pending() const;
    // The logs of the selected files.
    QStringList selected_paths() const;

    void fill_results_menu(QMenu* menu);
    void results_menu(const QPoint& pos);
    // The file list's menu for a right-click on `item` (null between items).
    void fill_file_list_menu(QMenu* menu, QListWidgetItem* item);
    void file_list_menu(const QPoint& pos);
    void open_viewer(QListWidgetItem* item);
    void open_log(const QString& path);

Q_SIGNALS:
    // The view shows the latest request. `step`: a step waits for this view (take_step()
    // fills its file list); `changed`: logs of the view rewritten since their search, left
    // out of it.
    void shown(bool step, qsizetype changed);

private:
    void _on_feed_shown();

    const OsConventions _os;
    DocumentFeed* _feed = nullptr;
    std::optional<LogEntries> _step_files;
    // The groups of the latest view request whose log changed since its scan.
    std::shared_ptr<QList<qsizetype>> _changed;
};

}  // namespace qm
