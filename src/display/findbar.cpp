/*
 * Lays out the bar and turns what the user does in it into three signals: a changed term, a step
 * of -1 or 1, and the wish to close. It searches nothing itself: LineView connects to the signals
 * and answers through show_count, which words the result. Keys typed in the field pass through
 * eventFilter first, so that Enter and Escape act on the search.
 */
#include "display/findbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The button has no parent here; the layout of the bar adopts it. Without a focus policy a click
// leaves the keyboard in the field.
QToolButton* bar_button(const QString& text, const QString& tip, const QString& name)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent)
    : QFrame(parent)
    , _field(new QLineEdit)
    , _count(new QLabel)
{
    setObjectName(u"find_bar"_s);
    _field->setObjectName(u"find_field"_s);
    _field->setPlaceholderText(u"Suchen…"_s);
    _field->setClearButtonEnabled(true);
    _field->installEventFilter(this);
    _count->setObjectName(u"find_count"_s);
    // Room for a wide sample text keeps the field from changing its width while the numbers grow.
    _count->setMinimumWidth(_count->fontMetrics().horizontalAdvance(u"000000 von 000000"_s));
    auto* previous = bar_button(u"▲"_s, u"Vorheriger Treffer (Umschalt+F3)"_s, u"find_previous"_s);
    auto* next = bar_button(u"▼"_s, u"Nächster Treffer (F3)"_s, u"find_next"_s);
    auto* close = bar_button(u"✕"_s, u"Suchleiste schließen (Esc)"_s, u"find_close"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    row->addWidget(_field, 1);
    row->addWidget(_count);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    connect(_field, &QLineEdit::textChanged, this, &FindBar::term_changed);
    connect(previous, &QToolButton::clicked, this, [this] { Q_EMIT step(-1); });
    connect(next, &QToolButton::clicked, this, [this] { Q_EMIT step(1); });
    connect(close, &QToolButton::clicked, this, &FindBar::close_asked);
}

QString FindBar::count_text() const
{
    return _count->text();
}

// The empty field is tested first, so (-1, 0) clears the label there instead of reporting no hits.
// `current` counts from 0: (0, 7) shows "1 von 7".
void FindBar::show_count(qsizetype current, qsizetype count)
{
    if (_field->text().isEmpty())
        _count->clear();
    else if (count < 0)
        _count->setText(u"Zähle…"_s);
    else if (count == 0)
        _count->setText(u"Keine Treffer"_s);
    else
        _count->setText(u"%1 von %2"_s.arg(current + 1).arg(count));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // The field keeps Escape and Enter from the window around it: in a dialog they would close
    // the dialog or press its default button.
    if (watched == _field &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool escape = key->key() == Qt::Key_Escape;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (escape || enter) {
            event->accept();
            // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress as well, so the
            // signal waits for that one and a press steps once.
            if (event->type() == QEvent::KeyPress) {
                if (escape)
                    Q_EMIT close_asked();
                else
                    Q_EMIT step(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace qm
