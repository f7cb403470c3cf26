#pragma once

#include "base/osconventions.h"
#include "logs/livelog.h"
#include "logs/parsedlog.h"
#include "logs/translations.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;

namespace qm {

class LineView;
class LogFollower;
class LogRows;
class WorkRunner;

// The chat log the game is writing in some character folders, followed as it grows: its lines
// as the log viewer shows them (Dialog runs folded by a spam toggle of its own, released lines
// as ordinary ones), the translations of its day's combat logs under them, and the lines that
// hold a watched word marked. A newer chat log goes on below a row that names it; the one
// before stays above (the last two before it at most). The view keeps to the end while the
// user is at the end; scrolling up pauses that, and a button with the count of lines since
// jumps back, as End and Ctrl+End do; while text is selected, new rows wait until the selection
// is gone. A double-click opens the log viewer at the line. A window of its own beside the main
// window.
//
// Tests find the view by "live_view", the spam toggle by "spam_toggle", the status line by
// "live_status", the button back to the end by "live_jump" and the watched words by
// "live_words".
class LiveWindow final : public QDialog {
    Q_OBJECT

public:
    // Follows `folders` (full paths), looking every `poll_ms`.
    LiveWindow(QStringList folders, const OsConventions& os, QWidget* parent, int poll_ms = 250);
    ~LiveWindow() override;

    // The watched words; until they are set, the followed log's character folder name.
    QStringList watched_words() const { return _words; }
    void set_watched_words(const QStringList& words);

    // The view stays at the end as lines come.
    bool following() const noexcept { return _follow; }
    // Lines come since following paused.
    qsizetype waiting_lines() const;
    const LiveLog& live_log_for_tests() const noexcept { return _live; }
    // The view shows every step taken so far.
    bool idle_for_tests() const;
    // The context menu as a right-click on row `row` over the link target `anchor` brings it
    // up (an empty anchor: off a link).
    void fill_context_menu_for_tests(QMenu* menu, qsizetype row, const QString& anchor)
    {
        _fill_context_menu(menu, row, anchor);
    }

Q_SIGNALS:
    // The view took the rows of the lines read so far; `lines` of the followed log are shown.
    void shown(qsizetype lines);
    // The player changed the watched words.
    void watched_words_changed(const QStringList& words);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A log shown above the followed one, read no further.
    struct Earlier {
        QString path;
        QString header;
        ParsedLog lines;
        TranslationMap translations;
    };
    struct Built {
        QList<std::shared_ptr<const LogRows>> earlier;
        std::shared_ptr<const LogRows> current;
        qsizetype lines = 0;  // of the followed log
    };
    // The lines of the logs in `built`, the earlier ones included.
    qsizetype _lines_of(const Built& built) const;

    void _take(const FollowStep& step);
    // Gathers the rows anew off the GUI thread; `all` also those of the earlier logs.
    void _rebuild(bool all);
    void _show(const Built& built);
    void _pause();
    void _resume();
    void _update_status();
    void _update_title();
    void _toggle_spam();
    void _words_edited();
    void _context_menu(const QPoint& pos);
    void _fill_context_menu(QMenu* menu, qsizetype row, const QString& anchor);
    void _release(const QString& path, qsizetype line);
    // Opens the log of row `row` in the log viewer at the row's line.
    void _open_row(qsizetype row);
    // The whitelist key of a followed file: as the folder index writes its paths.
    QString _key(const QString& path) const;

    OsConventions _os;
    LogFollower* _follower = nullptr;
    LiveLog _live;
    QList<Earlier> _earlier;
    QList<std::shared_ptr<const LogRows>> _earlier_rows;  // of _earlier, once built
    QString _header;  // above the followed log's lines, when it took another's place

    LineView* _view = nullptr;
    QPushButton* _spam_btn = nullptr;
    QPushButton* _jump_btn = nullptr;
    QLabel* _status = nullptr;
    QLineEdit* _words_edit = nullptr;
    WorkRunner* _rows_runner = nullptr;

    QStringList _words;
    bool _words_set = false;  // by the player or the owner; else the folder's name stands
    bool _follow = true;
    bool _moving = false;  // the view is moved by the window, not by the user
    qsizetype _seen = 0;   // lines shown when following paused
    qsizetype _shown_lines = 0;
    // Rows taken while the reader had text selected, shown once the selection is gone.
    std::optional<Built> _held;
    qsizetype _marked = -1;  // marked lines of the followed log last shown; -1: not counted
    QString _note;           // what happened to the file, for the status line
    bool _read_once = false;
    bool _again = false;       // the rows are to be gathered again once the running job is in
    bool _again_all = false;   // and those of the earlier logs too
    bool _end_queued = false;  // bringing the end back after a new layout is on its way
    bool _gone = false;        // the followed log is not there now
};

}  // namespace qm
