#include "display/searchpanel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QStringList MODES = {u"Charakter"_s, u"Text"_s, u"Alles"_s};

QPushButton* plain_button(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    return button;
}

QList<QRadioButton*> add_mode_row(QVBoxLayout* panel, QButtonGroup* group,
                                  const QStringList& labels)
{
    auto* row = new QHBoxLayout;
    QList<QRadioButton*> buttons;
    for (qsizetype i = 0; i < MODES.size(); ++i) {
        auto* button = new QRadioButton(labels.value(i, MODES[i]));
        button->setProperty("mode", MODES[i]);
        group->addButton(button, int(i));
        row->addWidget(button);
        buttons.append(button);
    }
    panel->addLayout(row);
    return buttons;
}

QString checked_mode(const QButtonGroup* group, const QString& fallback)
{
    const QAbstractButton* checked = group->checkedButton();
    return checked ? checked->property("mode").toString() : fallback;
}

}  // namespace

SearchPanel::SearchPanel(const Labels& labels, QWidget* parent)
    : QWidget(parent)
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(4);

    auto* search_row = new QHBoxLayout;
    search_input = new QLineEdit;
    search_input->setPlaceholderText(labels.placeholder);
    search_row->addWidget(search_input);
    btn_reset = plain_button(u"X"_s);
    btn_reset->setObjectName(u"reset"_s);
    btn_reset->setFixedSize(32, 26);
    if (!labels.reset_tooltip.isEmpty())
        btn_reset->setToolTip(labels.reset_tooltip);
    btn_reset->setStyleSheet(u"color: #ff6b6b; border-color: #ff6b6b; font-weight: bold;"_s);
    search_row->addWidget(btn_reset);
    _layout->addLayout(search_row);

    _mode_group = new QButtonGroup(this);
    mode_buttons = add_mode_row(_layout, _mode_group, MODES);
    mode_buttons.front()->setChecked(true);

    btn_search = plain_button(u"🔍  Suchen"_s);
    btn_search->setObjectName(u"primary"_s);
    _layout->addWidget(btn_search);

    lbl_status = new QLabel;
    lbl_status->setObjectName(u"status"_s);
    lbl_status->setWordWrap(true);
    _layout->addWidget(lbl_status);
    _below_status = _layout->count();

    auto* history = new QWidget;
    history->setObjectName(u"history"_s);
    _history_layout = new QVBoxLayout(history);
    _history_layout->setContentsMargins(0, 0, 0, 0);
    _history_layout->setSpacing(2);
    _layout->addWidget(history);

    refine_input = new QLineEdit;
    refine_input->setPlaceholderText(u"Verfeinern..."_s);
    _layout->addWidget(refine_input);

    _refine_mode_group = new QButtonGroup(this);
    refine_mode_buttons = add_mode_row(_layout, _refine_mode_group, labels.refine_modes);
    refine_mode_buttons.back()->setChecked(true);

    btn_refine = plain_button(u"↳  Verfeinern"_s);
    _layout->addWidget(btn_refine);

    connect(search_input, &QLineEdit::returnPressed, this, &SearchPanel::search_requested);
    connect(btn_search, &QPushButton::clicked, this, &SearchPanel::search_requested);
    connect(btn_reset, &QPushButton::clicked, this, &SearchPanel::reset_requested);
    connect(refine_input, &QLineEdit::returnPressed, this, &SearchPanel::refine_requested);
    connect(btn_refine, &QPushButton::clicked, this, &SearchPanel::refine_requested);
}

QString SearchPanel::mode() const
{
    return checked_mode(_mode_group, MODES.front());
}

QString SearchPanel::refine_mode() const
{
    return checked_mode(_refine_mode_group, MODES.back());
}

void SearchPanel::add_below_status(QWidget* widget)
{
    _layout->insertWidget(_below_status++, widget);
}

void SearchPanel::set_history(const QStringList& texts)
{
    // This usually runs inside the click handler of one of these very buttons, so they go only
    // once control is back in the event loop.
    while (QLayoutItem* item = _history_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* button = plain_button(texts[i]);
        button->setStyleSheet(u"text-align:left; color: rgba(160,200,140,200);"_s);
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT history_chosen(i); });
        _history_layout->addWidget(button);
    }
}

void SearchPanel::enable_search(bool on)
{
    search_input->setEnabled(on);
    btn_search->setEnabled(on);
    for (QRadioButton* button : std::as_const(mode_buttons))
        button->setEnabled(on);
}

void SearchPanel::enable_refine(bool on)
{
    refine_input->setEnabled(on);
    btn_refine->setEnabled(on);
    for (QRadioButton* button : std::as_const(refine_mode_buttons))
        button->setEnabled(on);
}

QString spam_toggle_text(bool on)
{
    return on ? u"🔇  Spam: AN"_s : u"🔇  Spam: AUS"_s;
}

void add_text_view_actions(QMenu* menu, QTextEdit* view)
{
    menu->addAction(u"Kopieren"_s, view, &QTextEdit::copy);
    menu->addAction(u"Alles auswählen"_s, view, &QTextEdit::selectAll);
}

}  // namespace qm
