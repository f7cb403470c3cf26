/*
 * Shows one log in a dialog, with the slow work done in pool jobs and the results kept in members.
 * Loading fills the parsed log and the spam set once; from then on both toggles and each release
 * go through _render_log, which builds new rows from those members without reading the log again.
 * The reader's place is carried across a rebuild as a line index in _anchor_line: taken before the
 * old rows go, used and cleared when the new ones arrive.
 */
#include "display/logviewerdialog.h"

#include "base/utf8.h"
#include "base/wholefile.h"
#include "base/work.h"
#include "display/lineview.h"
#include "display/logrender.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/chatline.h"
#include "logs/leanparse.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// What the load job hands over in one piece. A log that is too large leaves `parsed` empty, so
// too_large has to be tested before emptiness.
struct LoadedLog {
    ParsedLog parsed;
    SpamSet spam;
    bool too_large = false;
};

// A log cut at what can be read would look whole; it is not shown at all instead.
const QString TOO_LARGE_HTML =
    u"<div style=\"color:#ff6b6b;padding:16px;\">Dieses Log ist zu groß, um es ganz zu lesen, "
    "und wird nicht angezeigt.</div>"_s;

}  // namespace

LogViewerDialog::LogViewerDialog(const QString& path, QWidget* parent, const OsConventions& os,
                                 qsizetype open_at_line)
    : QDialog(parent)
    , _path(path)
    , _os(os)
    , _open_at_line(open_at_line)
{
    setWindowTitle(os.file_name(path).toString());
    resize(960, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    _spam_log_btn = new QPushButton(spam_toggle_text(true));
    _spam_log_btn->setObjectName(u"spam_toggle"_s);
    _spam_log_btn->setAutoDefault(false);  // Enter in the view must not toggle it
    _spam_log_btn->setCheckable(true);
    // setChecked does not emit clicked, so this starts no rendering; the button's text was made
    // for the checked state above.
    _spam_log_btn->setChecked(true);
    _spam_log_btn->setFixedHeight(24);
    connect(_spam_log_btn, &QPushButton::clicked, this, &LogViewerDialog::_toggle_spam_log);
    row->addWidget(_spam_log_btn);
    _translations_btn = new QPushButton(u"↳  Übersetzungen"_s);
    _translations_btn->setObjectName(u"translations_toggle"_s);
    _translations_btn->setToolTip(
        u"Die Übersetzungen aus dem Kampf-Log desselben Tages unter den Zeilen zeigen"_s);
    _translations_btn->setAutoDefault(false);
    _translations_btn->setCheckable(true);
    _translations_btn->setFixedHeight(24);
    connect(_translations_btn, &QPushButton::clicked, this, &LogViewerDialog::_render_log);
    row->addWidget(_translations_btn);
    row->addStretch();
    layout->addLayout(row);

    _view = new LineView;
    _view->setObjectName(u"log_view"_s);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    _view->set_html(LOADING_HTML.toString());
    connect(_view, &QWidget::customContextMenuRequested, this, &LogViewerDialog::_context_menu);
    layout->addWidget(_view);
    // One runner for each kind of job, so that starting or cancelling one kind leaves the others
    // alone: a release can look for spam anew while rows are still being built.
    _load_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    _spam_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    _rows_runner = new WorkRunner(this, WorkRunner::Place::Pool);

    auto* close_shortcut = new QShortcut(QKeySequence(u"Ctrl+W"_s), this);
    connect(close_shortcut, &QShortcut::activated, this, &QDialog::close);

    // The dialog paints "Lade..." before the log is touched.
    QTimer::singleShot(30, this, [this, path] { _load(path); });
}

void LogViewerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

void LogViewerDialog::_load(const QString& path)
{
    // The job works on copies of the path and touches no member; the members are filled in the
    // second function, which also renders. The key is the same _path under which _whitelist enters
    // its releases, so the spam detection can find them.
    _load_runner->start(
        [path, key = _path](WorkProgress&) {
            LoadedLog log;
            {
                // Not the thread's kept read buffer: a log of many megabytes would stay behind
                // in it, as large as the parsed log, for as long as the program runs.
                QByteArray bytes;
                const ReadOutcome read = read_regular_file(path, bytes);
                // A partly read log is shown with the lines it has. Other outcomes leave the log
                // empty, and it then reads "Leer." unless it was too large.
                if (read == ReadOutcome::Whole || read == ReadOutcome::Partial)
                    log.parsed = parse_chat_log_lean(bytes);
                log.too_large = read == ReadOutcome::TooLarge;
            }
            log.spam = detect_dialog_spam(log.parsed, key);
            return log;
        },
        [this](const LoadedLog& log) {
            _parsed_cache = log.parsed;
            _spam_cache = log.spam;
            _too_large = log.too_large;
            // Set before rendering, since _render_log returns at once while it is false. A toggle
            // clicked during loading is therefore not lost: this first rendering reads the buttons
            // as they stand by then.
            _loaded = true;
            _render_log();
        });
}

bool LogViewerDialog::idle_for_tests() const
{
    // The load runner need not be asked, because _loaded turns true only when its result is in.
    return _loaded && !_spam_runner->running() && !_rows_runner->running();
}

void LogViewerDialog::_render_log()
{
    if (!_loaded)
        return;
    // Has to come before the view's content is replaced, while the old rows can still tell which
    // line is on top.
    _keep_place();
    const bool fold = _spam_log_btn->isChecked();
    if (_too_large) {
        // Rows still being built must not arrive later and take the place of the message.
        _rows_runner->cancel();
        _view->set_html(TOO_LARGE_HTML);
        return;
    }
    if (_parsed_cache.isEmpty()) {
        _rows_runner->cancel();
        // The empty colour list is enough, as log_view_html returns for a log without lines before
        // it reads a colour.
        _view->set_html(log_view_html(_parsed_cache, _spam_cache, fold, {}));
        return;
    }
    struct Rows {
        std::shared_ptr<LogRows> rows;
        std::optional<TranslationMap> translations;
    };
    const bool translate = _translations_btn->isChecked();
    _rows_runner->start(
        [parsed = _parsed_cache, spam = _spam_cache, fold, translate, known = _translations,
         path = _path, os = _os](WorkProgress&) {
            // No value means the translations were not read yet, while an empty map counts as
            // read. Once a job has delivered them, switching them off and on again does not read
            // the combat logs a second time.
            Rows out{nullptr, known};
            if (translate && !out.translations)
                out.translations = load_combat_translations(path, os);
            LogRows::Extras extras;
            // Only the rows depend on the toggle; the map itself goes back to the dialog even when
            // it is not shown, so hiding the translations does not drop it.
            if (translate)
                extras.translations = *out.translations;
            out.rows = LogRows::build(parsed, spam, fold, LogRows::Look::Viewer, {}, extras);
            return out;
        },
        [this](const Rows& out) {
            _translations = out.translations;
            // Cleared while being read, so that the next rebuild takes a fresh place. Without a
            // kept place, -1 is passed on instead of a row.
            const qsizetype line = std::exchange(_anchor_line, -1);
            _view->set_rows(out.rows, line >= 0 ? out.rows->row_of_line(line) : -1);
            // Done once, with the first rows that arrive, so later toggles do not jump back to
            // this line. It follows set_rows because the row number counts in the new rows.
            if (const qsizetype open_at = std::exchange(_open_at_line, -1); open_at >= 0)
                _view->mark_row(out.rows->row_of_line(open_at));
        });
}

void LogViewerDialog::_keep_place()
{
    // A second toggle before the first rows arrive keeps the place taken first.
    if (_anchor_line >= 0)
        return;
    if (const auto* shown = dynamic_cast<const LogRows*>(_view->rows()))
        _anchor_line = shown->line_of_row(_view->top_row());
}

void LogViewerDialog::_toggle_spam_log()
{
    // By the time clicked is emitted the button has already changed its state, so isChecked gives
    // the new one.
    _spam_log_btn->setText(spam_toggle_text(_spam_log_btn->isChecked()));
    _render_log();
}

void LogViewerDialog::_fill_context_menu(QMenu* menu, const QString& anchor)
{
    // Off a spam link this is empty and the menu has only the general text actions. The bound is
    // the size of the cached log, which makes the index valid for the lookup below.
    if (const std::optional<qsizetype> index = spam_line_of(anchor, _parsed_cache.size())) {
        const QString message = to_qstring(_parsed_cache[*index].message_clean);
        menu->addAction(u"✓  Freigeben: '"_s + release_short(message) + u'\'', this,
                        [this, line = *index] { _whitelist(line); });
        menu->addSeparator();
    }
    add_text_view_actions(menu, _view);
}

void LogViewerDialog::_context_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    _fill_context_menu(menu.get(), _view->anchor_at(pos));
    // The position is in the viewport's coordinates, hence the mapping through the viewport. exec
    // returns once the menu is closed, and only then is the menu deleted.
    menu->exec(_view->viewport()->mapToGlobal(pos));
}

void LogViewerDialog::_whitelist(qsizetype line_idx)
{
    // Entered before the detection starts, which is given the same path and so takes this release
    // into account.
    SESSION_WHITELIST.add(_path, line_idx);
    // Taken now and not only when the new spam set is in: scrolling in the meantime does not
    // change it, as the call in _render_log leaves a place that is still set alone.
    _keep_place();
    // Only the spam set asked for last is taken: it holds every release made before it.
    _spam_runner->start([parsed = _parsed_cache,
                         path = _path](WorkProgress&) { return detect_dialog_spam(parsed, path); },
                        [this](const SpamSet& spam) {
                            _spam_cache = spam;
                            _render_log();
                        });
}

}  // namespace qm
