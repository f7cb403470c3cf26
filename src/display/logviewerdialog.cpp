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

struct LoadedLog {
    ParsedLog parsed;
    SpamSet spam;
    bool too_large = false;
};

// A log cut at what can be read would look whole; it is not shown at all instead.
const QString TOO_LARGE_HTML =
    u"<div style=\"color:#ff6b6b;padding:16px;\">Dieses Log ist zu groß, um es ganz zu lesen, "
    "und wird nicht angezeigt.</div>"_s;

// The line index in a link target "spam:{index}" (anything after a further colon aside),
// when it names a line of the log.
std::optional<qsizetype> spam_line_of(QStringView anchor, qsizetype line_count)
{
    if (!anchor.startsWith(u"spam:"))
        return std::nullopt;
    QStringView number = anchor.sliced(5);
    if (const qsizetype colon = number.indexOf(u':'); colon >= 0)
        number = number.first(colon);
    bool ok = false;
    const qlonglong index = number.toLongLong(&ok);
    if (!ok || index < 0 || index >= line_count)
        return std::nullopt;
    return qsizetype(index);
}

// The first 40 code points of the message, and "..." when there is more.
QString release_short(const QString& message)
{
    constexpr int SHORT_CODE_POINTS = 40;
    qsizetype end = 0;
    for (int n = 0; n < SHORT_CODE_POINTS && end < message.size(); ++n) {
        const bool pair = message[end].isHighSurrogate() && end + 1 < message.size() &&
                          message[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end < message.size() ? message.first(end) + u"..."_s : message;
}

}  // namespace

LogViewerDialog::LogViewerDialog(const QString& path, QWidget* parent, const OsConventions& os,
                                 qsizetype open_at_line)
    : QDialog(parent)
    , _path(path)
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
    _spam_log_btn->setChecked(true);
    _spam_log_btn->setFixedHeight(24);
    connect(_spam_log_btn, &QPushButton::clicked, this, &LogViewerDialog::_toggle_spam_log);
    row->addWidget(_spam_log_btn);
    row->addStretch();
    layout->addLayout(row);

    _view = new LineView;
    _view->setObjectName(u"log_view"_s);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    _view->set_html(LOADING_HTML.toString());
    connect(_view, &QWidget::customContextMenuRequested, this, &LogViewerDialog::_context_menu);
    layout->addWidget(_view);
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
    _load_runner->start(
        [path, key = _path](WorkProgress&) {
            LoadedLog log;
            {
                // Not the thread's kept read buffer: a log of many megabytes would stay behind
                // in it, as large as the parsed log, for as long as the program runs.
                QByteArray bytes;
                const ReadOutcome read = read_regular_file(path, bytes);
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
            _loaded = true;
            _render_log();
        });
}

bool LogViewerDialog::idle_for_tests() const
{
    return _loaded && !_spam_runner->running() && !_rows_runner->running();
}

void LogViewerDialog::_render_log()
{
    if (!_loaded)
        return;
    _keep_place();
    const bool fold = _spam_log_btn->isChecked();
    if (_too_large) {
        _rows_runner->cancel();
        _view->set_html(TOO_LARGE_HTML);
        return;
    }
    if (_parsed_cache.isEmpty()) {
        _rows_runner->cancel();
        _view->set_html(log_view_html(_parsed_cache, _spam_cache, fold, {}));
        return;
    }
    _rows_runner->start(
        [parsed = _parsed_cache, spam = _spam_cache, fold](WorkProgress&) {
            return LogRows::build(parsed, spam, fold, LogRows::Look::Viewer);
        },
        [this](const std::shared_ptr<LogRows>& rows) {
            const qsizetype line = std::exchange(_anchor_line, -1);
            _view->set_rows(rows, line >= 0 ? rows->row_of_line(line) : -1);
            if (const qsizetype open_at = std::exchange(_open_at_line, -1); open_at >= 0)
                _view->mark_row(rows->row_of_line(open_at));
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
    _spam_log_btn->setText(spam_toggle_text(_spam_log_btn->isChecked()));
    _render_log();
}

void LogViewerDialog::_fill_context_menu(QMenu* menu, const QString& anchor)
{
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
    menu->exec(_view->viewport()->mapToGlobal(pos));
}

void LogViewerDialog::_whitelist(qsizetype line_idx)
{
    SESSION_WHITELIST.add(_path, line_idx);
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
