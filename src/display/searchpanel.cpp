/*
 * Builds the search column and turns what the user does in it into signals for its owner. The
 * constructor lays out the rows from top to bottom and connects Enter in a field and a click on
 * its button to the same request signal. The owner answers by reading the texts, modes and days
 * back through the getters, then reports through the status and the history. No search runs here,
 * and the only state besides the widgets is the layout index at which further widgets go below the
 * status.
 */
#include "display/searchpanel.h"

#include "display/lineview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <iterator>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The modes in the order of their radios, each with the text its radio stands for.
struct ModeText {
    SearchMode mode;
    QString text;
};
// The order carries meaning beyond the display: the constructor checks the first entry for the
// search and the last for the refinement, and the caller's refinement labels are matched to the
// modes by position.
const ModeText MODES[] = {{SearchMode::Character, u"Charakter"_s},
                          {SearchMode::Text, u"Text"_s},
                          {SearchMode::All, u"Alles"_s}};

// In a QDialog push buttons are auto-default, so Enter in a field could also click one; switching
// that off leaves Enter to the field. The button has no parent until a layout takes it in.
QPushButton* plain_button(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    return button;
}

// A label missing from `labels` falls back to the mode's own text, so an empty list gives the
// standard row. The buttons get their parent when the row joins `panel`, which must already be
// installed on a widget.
QList<QRadioButton*> add_mode_row(QVBoxLayout* panel, QButtonGroup* group,
                                  const QStringList& labels, const QString& name)
{
    auto* row = new QHBoxLayout;
    QList<QRadioButton*> buttons;
    for (qsizetype i = 0; i < qsizetype(std::size(MODES)); ++i) {
        auto* button = new QRadioButton(labels.value(i, MODES[i].text));
        // Stays the mode's own text even where the radio shows a different label.
        button->setProperty("mode", MODES[i].text);
        button->setObjectName(name);
        // The radio's id is its mode: the choice is read as the mode, never parsed from text.
        group->addButton(button, int(MODES[i].mode));
        row->addWidget(button);
        buttons.append(button);
    }
    panel->addLayout(row);
    return buttons;
}

// The choices of days, in the order of their entries.
enum class Days { All, Last7, Last30, ThisYear, Range };
// An entry's index in the combo box is cast to Days, so both lists must keep the same order and
// length.
const QString DAY_CHOICES[] = {u"Alle Tage"_s, u"Letzte 7 Tage"_s, u"Letzte 30 Tage"_s,
                               u"Dieses Jahr"_s, u"Zeitraum\u2026"_s};

QDateEdit* day_edit(const QDate& day, const QString& name)
{
    auto* edit = new QDateEdit(day);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"dd.MM.yyyy"_s);
    return edit;
}

// QButtonGroup reports -1 when no radio is checked, which is why a mode's value must not be
// negative.
SearchMode checked_mode(const QButtonGroup* group, SearchMode fallback)
{
    const int id = group->checkedId();
    return id < 0 ? fallback : SearchMode(id);
}

}  // namespace

SearchPanel::SearchPanel(const Labels& labels, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"search_panel"_s);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(4);

    auto* search_row = new QHBoxLayout;
    _search_input = new QLineEdit;
    _search_input->setObjectName(u"search_input"_s);
    _search_input->setPlaceholderText(labels.placeholder);
    search_row->addWidget(_search_input);
    _btn_reset = plain_button(u"X"_s);
    _btn_reset->setObjectName(u"reset"_s);
    _btn_reset->setFixedSize(32, 26);
    if (!labels.reset_tooltip.isEmpty())
        _btn_reset->setToolTip(labels.reset_tooltip);
    _btn_reset->setStyleSheet(u"color: #ff6b6b; border-color: #ff6b6b; font-weight: bold;"_s);
    search_row->addWidget(_btn_reset);
    _layout->addLayout(search_row);

    // Each row has its own group: the radios of both rows share one parent and would otherwise
    // exclude each other.
    _mode_group = new QButtonGroup(this);
    _mode_buttons = add_mode_row(_layout, _mode_group, {}, u"search_mode"_s);
    _mode_buttons.front()->setChecked(true);

    // Without days these pointers stay null, and day_span() recognises such a panel by the null
    // `_day_choice`.
    if (labels.days) {
        _day_choice = new QComboBox;
        _day_choice->setObjectName(u"day_span"_s);
        for (const QString& text : DAY_CHOICES)
            _day_choice->addItem(text);
        _layout->addWidget(_day_choice);
        // The ends start on this month so far, the span a user most often narrows to.
        const QDate today = QDate::currentDate();
        _day_range = new QWidget;
        _day_range->setObjectName(u"day_range"_s);
        auto* range_row = new QHBoxLayout(_day_range);
        range_row->setContentsMargins(0, 0, 0, 0);
        _day_from = day_edit(QDate(today.year(), today.month(), 1), u"day_from"_s);
        _day_to = day_edit(today, u"day_to"_s);
        range_row->addWidget(_day_from);
        range_row->addWidget(new QLabel(u"\u2013"_s));
        range_row->addWidget(_day_to);
        _day_range->hide();
        _layout->addWidget(_day_range);
        // Connected after the entries are added, since the first entry moves the index from -1 to
        // 0 and would emit the signal during construction.
        connect(_day_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
            _day_range->setVisible(Days(index) == Days::Range);
            Q_EMIT day_span_changed();
        });
        for (QDateEdit* edit : {_day_from, _day_to})
            connect(edit, &QDateEdit::dateChanged, this, [this] {
                // The ends count only while the range is chosen; under a preset a changed date
                // leaves the span as it was.
                if (Days(_day_choice->currentIndex()) == Days::Range)
                    Q_EMIT day_span_changed();
            });
    }

    _btn_search = plain_button(u"🔍  Suchen"_s);
    _btn_search->setObjectName(u"primary"_s);
    _layout->addWidget(_btn_search);

    _lbl_status = new QLabel;
    _lbl_status->setObjectName(u"status"_s);
    _lbl_status->setWordWrap(true);
    _layout->addWidget(_lbl_status);
    // Taken right after the status is added, so it is the index just behind it: 4 without days, 6
    // with the choice and the range row.
    _below_status = _layout->count();

    auto* history = new QWidget;
    history->setObjectName(u"history"_s);
    _history_layout = new QVBoxLayout(history);
    _history_layout->setContentsMargins(0, 0, 0, 0);
    _history_layout->setSpacing(2);
    _layout->addWidget(history);

    _refine_input = new QLineEdit;
    _refine_input->setObjectName(u"refine_input"_s);
    _refine_input->setPlaceholderText(u"Verfeinern..."_s);
    _layout->addWidget(_refine_input);

    _refine_mode_group = new QButtonGroup(this);
    _refine_mode_buttons =
        add_mode_row(_layout, _refine_mode_group, labels.refine_modes, u"refine_mode"_s);
    _refine_mode_buttons.back()->setChecked(true);

    _btn_refine = plain_button(u"↳  Verfeinern"_s);
    _btn_refine->setObjectName(u"btn_refine"_s);
    _layout->addWidget(_btn_refine);

    connect(_search_input, &QLineEdit::returnPressed, this, &SearchPanel::search_requested);
    connect(_btn_search, &QPushButton::clicked, this, &SearchPanel::search_requested);
    connect(_btn_reset, &QPushButton::clicked, this, &SearchPanel::reset_requested);
    connect(_refine_input, &QLineEdit::returnPressed, this, &SearchPanel::refine_requested);
    connect(_btn_refine, &QPushButton::clicked, this, &SearchPanel::refine_requested);
}

SearchMode SearchPanel::mode() const
{
    return checked_mode(_mode_group, SearchMode::Character);
}

SearchMode SearchPanel::refine_mode() const
{
    return checked_mode(_refine_mode_group, SearchMode::All);
}

// Only the presets use `today`; a range returns its two ends as they stand in the fields. An index
// of -1 matches no case and gives all days too.
DaySpan SearchPanel::day_span(QDate today) const
{
    if (!_day_choice)
        return {};
    switch (Days(_day_choice->currentIndex())) {
    case Days::Last7:
        return DaySpan::last_days(7, today);
    case Days::Last30:
        return DaySpan::last_days(30, today);
    case Days::ThisYear:
        return DaySpan::year_of(today);
    case Days::Range:
        return {_day_from->date(), _day_to->date()};
    case Days::All:
        break;
    }
    return {};
}

void SearchPanel::add_below_status(QWidget* widget)
{
    // The index moves on with each call, so widgets appear in the order they were added: without
    // days the first goes to 4, the next to 5, and the history slides down. The layout makes the
    // panel the widget's parent.
    _layout->insertWidget(_below_status++, widget);
}

void SearchPanel::set_history(const QStringList& texts)
{
    // This usually runs inside the click handler of one of these very buttons, so they go only
    // once control is back in the event loop.
    while (QLayoutItem* item = _history_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, because the deferred deletion would leave the old button visible
            // beside the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item to the caller, and deleting a widget's item does not delete the
        // widget, so both need their own release.
        delete item;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* button = plain_button(texts[i]);
        button->setStyleSheet(u"text-align:left; color: rgba(160,200,140,200);"_s);
        // `i` is captured by value, so the button reports its position in the `texts` it was built
        // from.
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT history_chosen(i); });
        _history_layout->addWidget(button);
    }
    // A layout shows a new child only once control is back in the event loop, and a drawing
    // already due would come first: the history would follow the status and the view a turn
    // later. Shown and placed now, the buttons are drawn with them.
    if (isVisible() && !texts.isEmpty()) {
        // Showing comes before activating: a layout gives a hidden widget no room.
        for (int i = 0; i < _history_layout->count(); ++i)
            if (QWidget* widget = _history_layout->itemAt(i)->widget())
                widget->show();
        if (QLayout* whole = layout())
            whole->activate();
    }
}

// The checked radio stays checked while disabled, so mode() keeps its answer. The "X", the choice
// of days and the history stay usable.
void SearchPanel::enable_search(bool on)
{
    _search_input->setEnabled(on);
    _btn_search->setEnabled(on);
    for (QRadioButton* button : std::as_const(_mode_buttons))
        button->setEnabled(on);
}

void SearchPanel::enable_refine(bool on)
{
    _refine_input->setEnabled(on);
    _btn_refine->setEnabled(on);
    for (QRadioButton* button : std::as_const(_refine_mode_buttons))
        button->setEnabled(on);
}

// Enter in the search field still emits search_requested() while the button is off, so the owner
// must expect requests then.
void SearchPanel::enable_search_button(bool on)
{
    _btn_search->setEnabled(on);
}

// The refinement's button and radios keep their state; a disabled field takes no Enter, but the
// button can still ask.
void SearchPanel::enable_refine_input(bool on)
{
    _refine_input->setEnabled(on);
}

QString SearchPanel::search_text() const
{
    return _search_input->text();
}

QString SearchPanel::refine_text() const
{
    return _refine_input->text();
}

// Clearing emits no request; an owner that wants the view to follow must update it itself.
void SearchPanel::clear_search_text()
{
    _search_input->clear();
}

void SearchPanel::clear_refine_text()
{
    _refine_input->clear();
}

QString SearchPanel::status() const
{
    return _lbl_status->text();
}

void SearchPanel::set_status(const QString& text)
{
    _lbl_status->setText(text);
}

QString spam_toggle_text(bool on)
{
    return on ? u"🔇  Spam: AN"_s : u"🔇  Spam: AUS"_s;
}

// The view is the receiver of each action, so the connections end with it should it go before the
// menu.
void add_text_view_actions(QMenu* menu, QTextEdit* view)
{
    menu->addAction(u"Kopieren"_s, view, &QTextEdit::copy);
    menu->addAction(u"Alles auswählen"_s, view, &QTextEdit::selectAll);
}

void add_text_view_actions(QMenu* menu, LineView* view)
{
    menu->addAction(u"Kopieren"_s, view, &LineView::copy);
    menu->addAction(u"Alles auswählen"_s, view, &LineView::select_all);
}

}  // namespace qm
