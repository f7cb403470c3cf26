#include "display/logviewerdialog.h"

#include "base/utf8.h"
#include "base/work.h"
#include "display/documentfeed.h"
#include "display/logrender.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/chatline.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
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

LogViewerDialog::LogViewerDialog(const QString& path, QWidget* parent, const OsConventions& os)
    : QDialog(parent)
    , _path(path)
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

    _view = new QTextEdit;
    _view->setObjectName(u"log_view"_s);
    _view->setReadOnly(true);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    _view->setHtml(LOADING_HTML.toString());
    connect(_view, &QWidget::customContextMenuRequested, this, &LogViewerDialog::_context_menu);
    layout->addWidget(_view);
    _feed = new DocumentFeed(_view);
    _load_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    _spam_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    connect(_feed, &DocumentFeed::shown, this, &LogViewerDialog::_on_shown);
    _place_timer = new QTimer(this);
    _place_timer->setInterval(20);
    connect(_place_timer, &QTimer::timeout, this, [this] {
        if (_scroll_to_place())
            _place_timer->stop();
    });
    // Scrolling by hand gives up a place not yet reached.
    connect(_view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        _place_line = -1;
        _place_timer->stop();
    });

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
            ReadOutcome read = ReadOutcome::Whole;
            log.parsed = read_parsed_lines(path, &read);
            log.too_large = read == ReadOutcome::TooLarge;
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
    return _loaded && !_spam_runner->running() && !_feed->pending() && _place_line < 0;
}

void LogViewerDialog::_render_log()
{
    if (!_loaded)
        return;
    _keep_place();
    const bool fold = _spam_log_btn->isChecked();
    _requested_spam = _spam_cache;
    _requested_fold = fold;
    if (_too_large) {
        _feed->show_html(TOO_LARGE_HTML);
        return;
    }
    if (_parsed_cache.isEmpty()) {
        _feed->show_html(log_view_html(_parsed_cache, _spam_cache, fold, {}));
        return;
    }
    _feed->show_built([parsed = _parsed_cache, spam = _spam_cache, fold] {
        return render_log_html(parsed, spam, fold);
    });
}

void LogViewerDialog::_keep_place()
{
    // A second toggle before the first rendering arrives keeps the place taken first, and one
    // before the view has reached the place keeps that place.
    if (!_shown_rendered || _anchor_line >= 0)
        return;
    if (_place_line >= 0) {
        _anchor_line = std::exchange(_place_line, -1);
        _place_timer->stop();
        return;
    }
    const int top_block = _view->cursorForPosition(QPoint(0, 0)).block().blockNumber();
    _anchor_line =
        log_view_line_of_block(_parsed_cache.size(), _shown_spam, _shown_fold, top_block);
}

void LogViewerDialog::_on_shown()
{
    _shown_spam = _requested_spam;
    _shown_fold = _requested_fold;
    _shown_rendered = true;
    if (_anchor_line < 0)
        return;
    _place_line = std::exchange(_anchor_line, -1);
    if (!_scroll_to_place())
        _place_timer->start();
}

bool LogViewerDialog::_scroll_to_place()
{
    if (_place_line < 0)
        return true;
    const qsizetype block_number =
        log_view_block_of_line(_parsed_cache.size(), _shown_spam, _shown_fold, _place_line);
    QTextDocument* doc = _view->document();
    const QTextBlock block = doc->findBlockByNumber(int(block_number));
    if (!block.isValid()) {
        _place_line = -1;
        return true;
    }
    const auto laid_out = [](const QTextBlock& b) {
        return b.layout() && b.layout()->lineCount() > 0;
    };
    // Near the end the block cannot come to the top; then the range must be complete.
    const QRectF rect =
        laid_out(block) ? doc->documentLayout()->blockBoundingRect(block) : QRectF();
    QScrollBar* bar = _view->verticalScrollBar();
    if (!laid_out(block) || (bar->maximum() < rect.top() && !laid_out(doc->lastBlock())))
        return false;
    bar->setValue(qRound(rect.top()));
    _place_line = -1;
    return true;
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
    _fill_context_menu(menu.get(), _view->anchorAt(pos));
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
