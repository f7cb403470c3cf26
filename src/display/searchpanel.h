#pragma once

#include "logs/dayspan.h"
#include "search/searchmode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace qm {
class LineView;
}
class QVBoxLayout;

namespace qm {

// The search column that the main window and the archive share: the field with its reset
// "X", the mode radios, the search button, the status, the history of steps, and the field,
// radios and button of a refinement. It only shows and asks; what a search does is up to its
// owner, who answers the signals. No button in it is a dialog's default: Enter in a field
// does only what the field does. Its widgets are its own; tests find the panel by its object
// name "search_panel" and its widgets by theirs:
// "search_input", "reset" (the "X"), "search_mode" (the radios), "primary" (the search button),
// "status", "history", "refine_input", "refine_mode" and "btn_refine"; with days, also
// "day_span" (the choice of days) and "day_from" and "day_to" (the ends of "Zeitraum…").
class SearchPanel final : public QWidget {
    Q_OBJECT

public:
    struct Labels {
        QString placeholder;       // of the search field
        QString reset_tooltip;     // of the "X"; none when empty
        QStringList refine_modes;  // the refinement's radios for "Charakter", "Text", "Alles"
        bool days = false;         // a choice of days below the radios
    };

    explicit SearchPanel(const Labels& labels, QWidget* parent = nullptr);

    // The mode of the checked radio.
    SearchMode mode() const;
    SearchMode refine_mode() const;
    // The days chosen, the presets counted back from `today`; all days for a panel without
    // the choice.
    DaySpan day_span(QDate today) const;

    // Puts `widget` between the status and the history.
    void add_below_status(QWidget* widget);
    // One button per step, oldest first; a click asks for that step.
    void set_history(const QStringList& texts);
    // The field, radios and button of the search, or of the refinement.
    void enable_search(bool on);
    void enable_refine(bool on);
    // The search button alone (a running scan leaves the field open), or the refinement's
    // field alone.
    void enable_search_button(bool on);
    void enable_refine_input(bool on);

    // What the fields hold, and emptying them.
    QString search_text() const;
    QString refine_text() const;
    void clear_search_text();
    void clear_refine_text();

    // The status line below the search button.
    QString status() const;
    void set_status(const QString& text);

Q_SIGNALS:
    void search_requested();
    void reset_requested();
    void refine_requested();
    void history_chosen(qsizetype index);
    // The choice of days or one of its ends changed.
    void day_span_changed();

private:
    QLineEdit* _search_input = nullptr;
    QPushButton* _btn_reset = nullptr;  // the "X" beside the search field
    QPushButton* _btn_search = nullptr;
    QLabel* _lbl_status = nullptr;
    QLineEdit* _refine_input = nullptr;
    QPushButton* _btn_refine = nullptr;
    QList<QRadioButton*> _mode_buttons;         // "Charakter" checked at first
    QList<QRadioButton*> _refine_mode_buttons;  // "Alles" checked at first
    QComboBox* _day_choice = nullptr;           // "Alle Tage" at first
    QWidget* _day_range = nullptr;              // the two ends, shown for "Zeitraum…" only
    QDateEdit* _day_from = nullptr;
    QDateEdit* _day_to = nullptr;
    QVBoxLayout* _layout = nullptr;
    QButtonGroup* _mode_group = nullptr;
    QButtonGroup* _refine_mode_group = nullptr;
    QVBoxLayout* _history_layout = nullptr;
    int _below_status = 0;  // where the next widget below the status goes
};

// "🔇  Spam: AN" or "🔇  Spam: AUS".
QString spam_toggle_text(bool on);

// "Kopieren" and "Alles auswählen" for a text view's context menu.
void add_text_view_actions(QMenu* menu, QTextEdit* view);
void add_text_view_actions(QMenu* menu, LineView* view);

}  // namespace qm
