#pragma once

#include "base/osconventions.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"
#include "logs/translations.h"

#include <QDialog>
#include <QString>

#include <optional>

class QMenu;
class QPoint;
class QPushButton;
class QShowEvent;

namespace qm {

class LineView;
class LogRows;
class WorkRunner;

// One whole chat log, with its own spam toggle and the release of single Dialog lines from
// the spam rule for the rest of the run. Reading the log, recomputing its spam set after a
// release and gathering its rows run off the GUI thread; after a toggle or a release the line
// at the top of the view stays at the top. Every line of the log is a row of the view. A second
// toggle, off at first, shows the translations of the log's day under its lines as the results
// view does. Tests find the view by its object name "log_view", the spam toggle by
// "spam_toggle" and the translations' toggle by "translations_toggle".
class LogViewerDialog final : public QDialog {
    Q_OBJECT

public:
    // Opens at line `open_at_line` of the log when given: in sight and selected, or the notice
    // of the folded run it is in.
    LogViewerDialog(const QString& path, QWidget* parent, const OsConventions& os,
                    qsizetype open_at_line = -1);

    // The log's lines once read, and its Dialog spam with the session's releases.
    const ParsedLog& parsed_log_for_tests() const noexcept { return _parsed_cache; }
    const SpamSet& spam_set_for_tests() const noexcept { return _spam_cache; }

    // The context menu as a right-click on the link target `anchor` brings it up, so that
    // tests can give the view any target, also ones it never links.
    void fill_context_menu_for_tests(QMenu* menu, const QString& anchor)
    {
        _fill_context_menu(menu, anchor);
    }

    // Loaded, and the view shows the latest state: no spam set or rendering is on its way.
    bool idle_for_tests() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const QString _path;  // exactly as the file list carries it: the whitelist key

    // What the context menu offers for a right-click on the link target `anchor` (empty when
    // the click is not on a link): the release entry for a linked spam line, then copying.
    void _fill_context_menu(QMenu* menu, const QString& anchor);
    // Reads the log in the background and renders it once read.
    void _load(const QString& path);
    // Gathers the rows again; nothing before the log is read.
    void _render_log();
    void _context_menu(const QPoint& pos);
    // Releases Dialog line `line_idx` from the spam rule for the rest of the run.
    void _whitelist(qsizetype line_idx);
    void _toggle_spam_log();
    // The line at the top of the view, to be put back there once the next rows are shown.
    void _keep_place();

    LineView* _view = nullptr;
    ParsedLog _parsed_cache;
    SpamSet _spam_cache;
    // Folds Dialog spam while checked; object name "spam_toggle".
    QPushButton* _spam_log_btn = nullptr;
    // Shows the translations while checked; they are read the first time it is.
    QPushButton* _translations_btn = nullptr;
    std::optional<TranslationMap> _translations;
    const OsConventions _os;
    bool _loaded = false;
    bool _too_large = false;
    qsizetype _anchor_line = -1;         // the line to bring back to the top; -1 for none
    qsizetype _open_at_line = -1;        // the line to show once the rows first come
    WorkRunner* _load_runner = nullptr;  // reads and parses the log
    WorkRunner* _spam_runner = nullptr;  // finds the spam anew after a release
    WorkRunner* _rows_runner = nullptr;  // gathers the rows
};

}  // namespace qm
