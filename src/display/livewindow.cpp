/*
 * Follows the newest chat log in a set of folders and shows it growing, below up to two logs that
 * came before it. Each step of the follower goes through _take, which updates the live log, the
 * notes and the watched words, then _rebuild, which makes the rows on a worker from copied data,
 * then _show, which stacks them and hands them to the view. _follow decides whether the view goes
 * to the end with new rows or keeps the reader's line. _held keeps a finished build back while
 * text is selected, and _moving tells the window's own scrolling from the reader's. _seen and
 * _shown_lines give the count of lines that wait.
 */
#include "display/livewindow.h"

#include "base/utf8.h"
#include "base/work.h"
#include "display/lineview.h"
#include "display/logrender.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/logfollower.h"
#include "logs/spam.h"
#include "search/textmatch.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// How many logs before the followed one stay in the view.
constexpr qsizetype EARLIER_LOGS = 2;

const QString WAITING_HTML =
    u"<div style=\"color:#4b5563;padding:16px;\">Noch kein Chat-Log in diesem Ordner – "
    "Quillmoor wartet, bis das Spiel eines schreibt.</div>"_s;

// The rows of several logs one after the other.
class StackedRows final : public LineRows {
public:
    // The sizes are read once here, so a part must not grow or shrink afterwards; a longer log
    // comes in as a new StackedRows. Parts of 3, 0 and 5 rows give the starts 0, 3, 3 and a size
    // of 8.
    explicit StackedRows(QList<std::shared_ptr<const LineRows>> parts)
        : _parts(std::move(parts))
    {
        qsizetype start = 0;
        for (const auto& part : _parts) {
            _starts.append(start);
            start += part->size();
        }
        _size = start;
    }

    qsizetype size() const override { return _size; }
    RowText row(qsizetype i) const override
    {
        const auto [p, r] = locate(i);
        return _parts[p]->row(r);
    }
    RowMargins margins(qsizetype i) const override
    {
        const auto [p, r] = locate(i);
        return _parts[p]->margins(r);
    }
    QString plain(qsizetype i) const override
    {
        const auto [p, r] = locate(i);
        return _parts[p]->plain(r);
    }
    // One part that cannot be read off the GUI thread makes the whole stack unreadable there,
    // since a copied selection may run across parts.
    std::shared_ptr<const LineRows> for_worker() const override
    {
        QList<std::shared_ptr<const LineRows>> copies;
        for (const auto& part : _parts) {
            auto copy = part->for_worker();
            if (!copy)
                return nullptr;
            copies.append(std::move(copy));
        }
        return std::make_shared<StackedRows>(std::move(copies));
    }

    // The part that holds row `i`, and the row's place in it.
    std::pair<qsizetype, qsizetype> locate(qsizetype i) const
    {
        // Finds the first start beyond `i` and steps back one. With the starts 0, 3, 3, row 2 is
        // row 2 of part 0, and row 3 is row 0 of part 2: of equal starts the last wins, so an
        // empty part is never picked. The stack needs at least one part, which _show provides by
        // adding the current log's rows.
        const auto it = std::upper_bound(_starts.cbegin(), _starts.cend(), i);
        const qsizetype p = std::max<qsizetype>(it - _starts.cbegin() - 1, 0);
        return {p, i - _starts[p]};
    }
    qsizetype start_of(qsizetype part) const { return _starts[part]; }
    qsizetype parts() const { return _parts.size(); }
    const LineRows& part(qsizetype p) const { return *_parts[p]; }

private:
    QList<std::shared_ptr<const LineRows>> _parts;
    QList<qsizetype> _starts;
    qsizetype _size = 0;
};

// Folds the words once per build, into shared patterns that the worker can use without touching
// the window's word list.
QList<std::shared_ptr<const FoldedPattern>> patterns_of(const QStringList& words)
{
    QList<std::shared_ptr<const FoldedPattern>> out;
    for (const QString& word : words)
        if (!word.isEmpty())
            out.append(std::make_shared<const FoldedPattern>(word));
    return out;
}

// Splits at commas, trims, and drops empty words and repeats, keeping the order. Repeats are
// compared with their case, so "Anna, ,Anna,anna" gives "Anna" and "anna".
QStringList words_of(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u',')) {
        const QString word = part.trimmed();
        if (!word.isEmpty() && !out.contains(word))
            out.append(word);
    }
    return out;
}

// The character folder a chat log lies in, as the folder list names it.
QString character_of(const QString& chat_path)
{
    return QFileInfo(chat_path).dir().dirName();
}

}  // namespace

LiveWindow::LiveWindow(QStringList folders, const OsConventions& os, QWidget* parent, int poll_ms)
    : QDialog(parent)
    , _os(os)
{
    setWindowTitle(u"Live – warte auf ein Chat-Log"_s);
    resize(900, 680);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 4, 6, 4);
    _spam_btn = new QPushButton(spam_toggle_text(true));
    _spam_btn->setObjectName(u"spam_toggle"_s);
    // Buttons in a dialog take Enter by default; without this, Enter in the word field would also
    // press one of them.
    _spam_btn->setAutoDefault(false);
    _spam_btn->setCheckable(true);
    _spam_btn->setChecked(true);
    _spam_btn->setFixedHeight(24);
    connect(_spam_btn, &QPushButton::clicked, this, &LiveWindow::_toggle_spam);
    row->addWidget(_spam_btn);
    row->addSpacing(12);
    row->addWidget(new QLabel(u"Beobachten:"_s));
    _words_edit = new QLineEdit;
    _words_edit->setObjectName(u"live_words"_s);
    _words_edit->setPlaceholderText(u"Wörter, durch Komma getrennt"_s);
    _words_edit->setToolTip(u"Zeilen, deren Nachricht eines dieser Wörter enthält, werden "
                            "hervorgehoben; ist das Fenster nicht aktiv, blinkt die Taskleiste."_s);
    // Sent on Enter as well as when the field loses focus, so the slot has to cope with an
    // unchanged text.
    connect(_words_edit, &QLineEdit::editingFinished, this, &LiveWindow::_words_edited);
    row->addWidget(_words_edit, 1);
    layout->addLayout(row);

    _view = new LineView;
    _view->setObjectName(u"live_view"_s);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    _view->set_html(LOADING_HTML.toString());
    // Both are watched because the two events arrive at different objects: the resize at the
    // viewport, the font change at the view itself.
    _view->installEventFilter(this);
    _view->viewport()->installEventFilter(this);
    connect(_view, &QWidget::customContextMenuRequested, this, &LiveWindow::_context_menu);
    // Only the reader's own moves pause or resume: the view moves its bar itself as it lays out
    // rows or takes a font. An action's position is set before the value follows it.
    const auto reader_moved = [this] {
        const QScrollBar* bar = _view->verticalScrollBar();
        // Without rows the view shows a fixed text, and scrolling that must not pause anything.
        if (_moving || !_view->rows())
            return;
        const bool at_end = bar->sliderPosition() >= bar->maximum();
        if (at_end && !_follow)
            _resume();
        else if (!at_end && _follow)
            _pause();
    };
    connect(_view->verticalScrollBar(), &QScrollBar::actionTriggered, this, reader_moved);
    connect(_view, &LineView::moved_by_reader, this, reader_moved);
    connect(_view, &LineView::row_double_clicked, this, &LiveWindow::_open_row);
    // A selection would be lost to new rows: they wait until it is gone.
    connect(_view, &LineView::copy_available, this, [this](bool selected) {
        // _held is emptied before _show runs, so the status written there no longer speaks of a
        // held selection; the build taken out lives on until the call returns.
        if (!selected && _held)
            _show(*std::exchange(_held, std::nullopt));
    });
    layout->addWidget(_view, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 4);
    _status = new QLabel;
    _status->setObjectName(u"live_status"_s);
    bottom->addWidget(_status, 1);
    _jump_btn = new QPushButton;
    _jump_btn->setObjectName(u"live_jump"_s);
    _jump_btn->setAutoDefault(false);
    _jump_btn->setToolTip(u"Zum Ende springen und weiter folgen (Ende)"_s);
    _jump_btn->hide();
    connect(_jump_btn, &QPushButton::clicked, this, &LiveWindow::_resume);
    bottom->addWidget(_jump_btn);
    layout->addLayout(bottom);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_End), QKeySequence(u"Ctrl+End"_s)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &LiveWindow::_resume);
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Home), QKeySequence(u"Ctrl+Home"_s)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (_view->rows() && _view->rows()->size() > 0) {
                // The pause has to be set by hand, because reader_moved ignores the scrolling done
                // under _moving.
                _pause();
                _moving = true;
                _view->scroll_to_row(0);
                _moving = false;
            }
        });
    }
    auto* close_shortcut = new QShortcut(QKeySequence(u"Ctrl+W"_s), this);
    connect(close_shortcut, &QShortcut::activated, this, &QDialog::close);

    _rows_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    _follower = new LogFollower(std::move(folders), os, this);
    // Connected before start(), so that the first step cannot be missed.
    connect(_follower, &LogFollower::stepped, this, &LiveWindow::_take);
    _update_status();
    _follower->start(poll_ms);
}

LiveWindow::~LiveWindow() = default;

void LiveWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

bool LiveWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A view made taller or narrower, or given another font, lays its rows out anew keeping
    // the top row; while following, the end is brought back once it has.
    const bool moved = (watched == _view->viewport() && event->type() == QEvent::Resize) ||
                       (watched == _view && event->type() == QEvent::FontChange);
    // A drag of the window edge brings many resizes; the flag lets them share one jump to the end.
    // The jump is queued because this filter runs before the view has handled the event.
    if (moved && _follow && !_end_queued) {
        _end_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _end_queued = false;
                // Asked again, as the reader may have paused between the event and this call.
                if (_follow)
                    _view->scroll_to_end();
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

bool LiveWindow::idle_for_tests() const
{
    return !_rows_runner->running();
}

QString LiveWindow::_key(const QString& path) const
{
    // The one form of a path used for spam detection, the whitelist and the log viewer. They must
    // agree on it, or a released line would not be found again.
    return _os.native_path(path);
}

qsizetype LiveWindow::_lines_of(const Built& built) const
{
    // Built::lines counts the current log alone; the earlier ones are added from _earlier.
    qsizetype lines = built.lines;
    for (const Earlier& e : _earlier)
        lines += e.lines.size();
    return lines;
}

qsizetype LiveWindow::waiting_lines() const
{
    // Held rows are counted against what was last seen: the lines shown while following, or those
    // at the pause. With 100 shown and 112 held, 12 wait; had the reader paused at 90, 22 would.
    // The floor of 0 covers a log that was read anew and came out shorter.
    if (_held)
        return std::max<qsizetype>(_lines_of(*_held) - (_follow ? _shown_lines : _seen), 0);
    return _follow ? 0 : std::max<qsizetype>(_shown_lines - _seen, 0);
}

void LiveWindow::set_watched_words(const QStringList& words)
{
    // Set even for an empty list, so that _take does not put the character's name back after the
    // words were cleared.
    _words_set = true;
    _words = words;
    // Setting the text by code does not send editingFinished, so this does not come back to
    // _words_edited.
    _words_edit->setText(words.join(u", "));
    _marked = -1;  // the new words' marks call for no attention
    // Earlier logs carry the marks in their rows too, so they are built again as well.
    _rebuild(true);
}

void LiveWindow::_words_edited()
{
    const QStringList words = words_of(_words_edit->text());
    // While _words_set is false the words are only the preset name; finishing the field then
    // counts as choosing them, even unchanged.
    if (words == _words && _words_set)
        return;
    set_watched_words(words);
    Q_EMIT watched_words_changed(words);
}

void LiveWindow::_take(const FollowStep& step)
{
    // Path and line count are taken before _live.take(step) below, since the old log has to be put
    // among the earlier ones while _live still holds it.
    const QString before = _live.path();
    const qsizetype lines_before = _live.lines().size();
    if (step.switched && !before.isEmpty()) {
        // A log that never had a line is not kept as an earlier one.
        if (lines_before > 0) {
            _earlier.append({before, _header, _live.lines(), _live.translations()});
            // Makes the size check at the end of this method ask for a full build. When two logs
            // are kept already, a third pushes the oldest out and the count stays 2, so without
            // the clearing old and new would look alike.
            _earlier_rows.clear();
            while (_earlier.size() > EARLIER_LOGS)
                _earlier.removeFirst();
        }
        // Set after the old header went into _earlier with its log; this one stands over the new
        // log.
        _header = u"—— Weiter in einem neueren Log: %1 ——"_s.arg(_os.file_name(step.chat_path));
        _note.clear();
        // A new log starts a new count of marked lines, so its first rows set the base and call
        // for no attention.
        _marked = -1;
    }
    const LiveLog::Change change = _live.take(step);
    const QString time = QDateTime::currentDateTime().toString(u"HH:mm:ss"_s);
    const QString name = _os.file_name(_live.path()).toString();
    if (change.gone) {
        _note = u"„%1“ ist nicht mehr da (%2) – Quillmoor wartet, bis es wieder erscheint."_s.arg(
            name, time);
        // Stays set over further steps until the log brings something other than Unchanged, which
        // is when the note of its return is due.
        _gone = true;
    } else if (_gone && step.chat.kind != TailStep::Kind::Unchanged) {
        _note = u"„%1“ ist wieder da (%2) und wurde ganz neu gelesen."_s.arg(name, time);
        _gone = false;
        _marked = -1;
    } else if (change.reset && !step.switched && _read_once && step.chat_path == before) {
        _note = u"Das Log wurde kürzer oder verändert und um %1 ganz neu gelesen."_s.arg(time);
        _marked = -1;
    }
    // Set only after the notes above were chosen, so that a reset on the very first read is not
    // told as a change of the log.
    if (!_live.path().isEmpty() && step.chat.kind != TailStep::Kind::Missing)
        _read_once = true;
    // Presets the character's name once. It stays when a later log lies in another character's
    // folder, because _words is then no longer empty.
    if (_words.isEmpty() && !_words_set && !_live.path().isEmpty()) {
        _words = {character_of(_live.path())};
        _words_edit->setText(_words.join(u", "));
    }
    _update_title();
    _rebuild(_earlier_rows.size() != _earlier.size());
}

void LiveWindow::_rebuild(bool all)
{
    if (_live.path().isEmpty()) {
        _update_status();
        return;
    }
    // Lines come faster than a long log's rows are gathered: a request that replaced the one
    // running would never let one finish. The next one starts when the running one is in, with
    // everything that came meanwhile.
    if (_rows_runner->running()) {
        // However many requests come meanwhile, one more build follows, and it covers the earlier
        // logs if at least one of them asked for that.
        _again = true;
        _again_all = _again_all || all;
        return;
    }
    // What the worker reads, taken by value on the GUI thread, because _live and _earlier may
    // change while it runs.
    struct Input {
        QString path;
        QString key;
        QString header;
        ParsedLog lines;
        TranslationMap translations;
    };
    QList<Input> earlier;
    if (all) {
        for (const Earlier& e : std::as_const(_earlier))
            earlier.append({e.path, _key(e.path), e.header, e.lines, e.translations});
    }
    Input current{_live.path(), _key(_live.path()), _header, _live.lines(), _live.translations()};
    _rows_runner->start(
        [earlier = std::move(earlier), current = std::move(current),
         kept = all ? QList<std::shared_ptr<const LogRows>>() : _earlier_rows,
         fold = _spam_btn->isChecked(), watched = patterns_of(_words)](WorkProgress&) {
            const auto rows_of = [&](const Input& in) {
                return std::shared_ptr<const LogRows>(
                    LogRows::build(in.lines, detect_dialog_spam(in.lines, in.key), fold,
                                   LogRows::Look::Viewer, in.header, {in.translations, watched}));
            };
            Built built;
            built.earlier = kept;
            for (const Input& in : earlier)
                built.earlier.append(rows_of(in));
            built.current = rows_of(current);
            built.lines = current.lines.size();
            return built;
        },
        [this](const Built& built) {
            _show(built);
            // The flags are cleared before the new build starts, so that requests arriving during
            // it are noted afresh.
            if (std::exchange(_again, false))
                _rebuild(std::exchange(_again_all, false) ||
                         _earlier_rows.size() != _earlier.size());
        });
}

void LiveWindow::_show(const Built& built)
{
    if (_view->has_selection()) {
        // A newer build replaces the one held, so only the latest is shown once the selection
        // goes.
        _held = built;
        _update_status();
        return;
    }
    _earlier_rows = built.earlier;
    // Where the reader is, as a line of a log, to be found again in the new rows.
    qsizetype keep_part = -1;
    qsizetype keep_line = -1;
    if (!_follow) {
        if (const auto* shown = dynamic_cast<const StackedRows*>(_view->rows())) {
            // The place is kept as a line and not as a row, because folding spam or a changed
            // header can shift the rows between two builds.
            const auto [p, r] = shown->locate(_view->top_row());
            if (const auto* rows = dynamic_cast<const LogRows*>(&shown->part(p))) {
                keep_part = p;
                keep_line = rows->line_of_row(r);
            }
        }
    }
    QList<std::shared_ptr<const LineRows>> parts;
    for (const auto& rows : built.earlier)
        parts.append(rows);
    parts.append(built.current);
    auto stacked = std::make_shared<StackedRows>(std::move(parts));
    qsizetype keep = -1;
    if (keep_part >= 0 && keep_part < stacked->parts()) {
        // The cast holds because each part put into `stacked` above is a LogRows.
        const auto* rows = static_cast<const LogRows*>(&stacked->part(keep_part));
        // A part starting at row 500 whose kept line is now its row 42 gives 542. A row that
        // belongs to no line falls back to the part's first row.
        keep = stacked->start_of(keep_part) + (keep_line >= 0 ? rows->row_of_line(keep_line) : 0);
    }
    // Covers both calls below, so that neither can pause or resume through reader_moved.
    _moving = true;
    _view->set_rows(stacked, keep);
    if (_follow)
        _view->scroll_to_end();
    _moving = false;

    _shown_lines = _lines_of(built);
    const qsizetype marked = built.current->marked_lines();
    // Going from 3 marked lines to 5 alerts if the window is not active. After _marked was set to
    // -1, the same 5 only become the new base.
    if (_marked >= 0 && marked > _marked && !isActiveWindow())
        QApplication::alert(this);
    _marked = marked;
    _update_status();
    Q_EMIT shown(built.lines);
}

void LiveWindow::_pause()
{
    _follow = false;
    // Lines shown from here on count as waiting, though they are already in the view below the
    // reader.
    _seen = _shown_lines;
    _update_status();
}

void LiveWindow::_resume()
{
    // Set before the selection is cleared: the view's copy_available then shows the held rows, and
    // _show goes to the end only when _follow is already true.
    _follow = true;
    if (_held) {
        // Going back to the end lets the selection go.
        _view->clear_selection();
        return;
    }
    _moving = true;
    _view->scroll_to_end();
    _moving = false;
    _update_status();
}

void LiveWindow::_update_status()
{
    QString text;
    // The order matters: rows can be held while following or paused, and the held selection is
    // then what the reader needs to be told.
    if (_live.path().isEmpty()) {
        text = u"Wartet auf ein Chat-Log …"_s;
        if (!_view->rows())
            _view->set_html(WAITING_HTML);
    } else if (_held) {
        text = u"Auswahl gehalten – %1 neue Zeile(n) warten, bis sie aufgehoben ist"_s.arg(
            waiting_lines());
    } else if (_follow) {
        text = u"● Folgt – %1 Zeile(n)"_s.arg(_shown_lines);
    } else {
        text = u"⏸ Angehalten – %1 neue Zeile(n) warten"_s.arg(waiting_lines());
    }
    if (!_note.isEmpty())
        text += u"  ·  "_s + _note;
    _status->setText(text);
    // Offered while following too if rows are held, since a click then drops the selection and
    // shows them.
    _jump_btn->setVisible(!_follow || _held);
    _jump_btn->setText(u"⬇  %1 neue Zeile(n)"_s.arg(waiting_lines()));
}

void LiveWindow::_update_title()
{
    if (_live.path().isEmpty())
        return;
    setWindowTitle(
        u"Live – %1 – %2"_s.arg(character_of(_live.path()), _os.file_name(_live.path())));
}

void LiveWindow::_toggle_spam()
{
    _spam_btn->setText(spam_toggle_text(_spam_btn->isChecked()));
    // Folding is fixed when rows are built, so the earlier logs need new rows too.
    _rebuild(true);
}

void LiveWindow::_fill_context_menu(QMenu* menu, qsizetype row, const QString& anchor)
{
    const auto* stacked = dynamic_cast<const StackedRows*>(_view->rows());
    if (stacked && !anchor.isEmpty() && row >= 0 && row < stacked->size()) {
        const auto [p, r] = stacked->locate(row);
        // The current log is the last part; those before it stand in the order of _earlier.
        const bool current = p == stacked->parts() - 1;
        const QString path = current ? _live.path() : _earlier.value(p).path;
        const ParsedLog& lines = current ? _live.lines() : _earlier[p].lines;
        if (const std::optional<qsizetype> index = spam_line_of(anchor, lines.size())) {
            const QString message = to_qstring(lines[*index].message_clean);
            // The action keeps the path and line by value, as the follower may switch logs while
            // the menu is open; the release still goes to the log that was clicked.
            menu->addAction(u"✓  Freigeben: '"_s + release_short(message) + u'\'', this,
                            [this, path, line = *index] { _release(path, line); });
            menu->addSeparator();
        }
    }
    add_text_view_actions(menu, _view);
}

void LiveWindow::_context_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_context_menu(menu.get(), _view->position_at(pos).row, _view->anchor_at(pos));
    menu->exec(_view->viewport()->mapToGlobal(pos));
}

void LiveWindow::_open_row(qsizetype row)
{
    const auto* stacked = dynamic_cast<const StackedRows*>(_view->rows());
    if (!stacked || row < 0 || row >= stacked->size())
        return;
    const auto [p, r] = stacked->locate(row);
    const auto* rows = dynamic_cast<const LogRows*>(&stacked->part(p));
    const bool current = p == stacked->parts() - 1;
    // The shown rows can be older than _earlier, which changes at once on a switch while the new
    // rows are still being built; a part without an entry there opens nothing.
    if (!rows || (!current && p >= _earlier.size()))
        return;
    const QString path = current ? _live.path() : _earlier[p].path;
    // The viewer over this window, as over the main window; the view goes on following
    // beneath it.
    LogViewerDialog dlg(_key(path), this, _os, std::max<qsizetype>(rows->line_of_row(r), 0));
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

void LiveWindow::_release(const QString& path, qsizetype line)
{
    // Stored under the same key that detect_dialog_spam gets in _rebuild, so the build started
    // next takes the release into account. All logs are built, as the line may lie in an earlier
    // one.
    SESSION_WHITELIST.add(_key(path), line);
    _rebuild(true);
}

}  // namespace qm
