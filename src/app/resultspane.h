#pragma once

#include "base/osconventions.h"
#include "display/resultsrender.h"
#include "logs/logentry.h"
#include "search/hitgroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QEvent;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPoint;

namespace qm {

class LineView;
class WorkRunner;

// The right side of the main window: the results view above the list of files with hits.
// The view's rows are gathered in the background; shown() tells when they are ready, so that
// the owner can change the file list together with it. Every shown line of a result is a row:
// the view lays out only what is in sight. What the rows need of the logs is read once per
// result and kept while the result is held elsewhere (the history), so that the spam toggle
// and a step gone back to read again only the logs written since. Ctrl+Down and Ctrl+Up (anywhere
// in the window) bring the next and the previous log's header to the top; a double-click on a row
// opens its log at the row's line, one on a file at its first hit. Tests find the widgets by object
// name: "results_view" and "file_list".
class ResultsPane final : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPane(const OsConventions& os, QWidget* parent = nullptr);
    // Waits for the view's builds still running.
    ~ResultsPane() override;

    // Shows a short fixed text at once.
    void show_text(const QString& html);
    // Shows `hits` as the view renders them, `term`'s places marked in the hit lines.
    void show_hits(const HitGroups& hits, bool hide_spam, const QString& term = {});
    // Shows a short fixed text at once over what the view showed, for uncover() to bring back;
    // a text over a text keeps what was covered first.
    void cover_with_text(const QString& html);
    // Shows again what cover_with_text() covered, scrolled to where it was. False when nothing
    // is covered: any other request since took its place.
    bool uncover();
    // The view's latest request is still being built.
    bool pending() const;

    // Brings the header of the next (1) or the previous (-1) log to the view's top, from the
    // row at the top; a row inside a log, or its header partly scrolled out of sight, goes
    // back to that log's own header.
    void step_group(int direction);

    // The file list: one row per log, or none.
    void show_files(const LogEntries& files);
    void clear_files();
    // The logs of the selected files, and forgetting the selection.
    QStringList selected_paths() const;
    void clear_file_selection();

Q_SIGNALS:
    // The view shows the latest request. `changed`: logs of the view rewritten since their
    // search, left out of it.
    void shown(qsizetype changed);

private:
    // What the view was asked to show last: a text, or hits.
    struct Shown {
        QString html;
        HitGroups hits;
        bool hide_spam = true;
        QString term;
    };
    struct Covered {
        Shown shown;
        qsizetype top_row = 0;  // the row at the view's top
    };
    // Shows `shown`, with row `top_row` at the top when given.
    void _show(const Shown& shown, std::optional<qsizetype> top_row = std::nullopt);
    void _fill_results_menu(QMenu* menu);
    void _results_menu(const QPoint& pos);
    // The file list's menu for a right-click on `item` (null between items).
    void _fill_file_list_menu(QMenu* menu, QListWidgetItem* item);
    void _file_list_menu(const QPoint& pos);
    void _open_viewer(QListWidgetItem* item);
    void _open_row(qsizetype row);
    // Opens the log at `path` in the viewer, at its line `line` when that is not -1.
    void _open_log(const QString& path, qsizetype line = -1);
    // What the rows of `hits` need of their logs, when it was read already.
    std::shared_ptr<const ResultShape> _kept_shape(const HitGroups& hits) const;
    void _keep_shape(const HitGroups& hits, std::shared_ptr<const ResultShape> shape);

    const OsConventions _os;
    LineView* _results_view = nullptr;
    QListWidget* _file_list = nullptr;
    // Gathers the rows of a result off the GUI thread; the latest request wins.
    WorkRunner* _rows_runner = nullptr;
    Shown _shown;
    std::optional<Covered> _covered;
    // The shapes of the latest results, each beside a copy of its groups: the copy keeps the
    // groups' address from being taken by another result, and once it is the last one the
    // result is gone and so is its shape.
    struct KeptShape {
        HitGroups hits;
        std::shared_ptr<const ResultShape> shape;
    };
    QList<KeptShape> _shapes;
};

}  // namespace qm
