#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QVBoxLayout;

namespace qm {

// The widgets of a search panel that its owner works with. The windows that hold a panel take
// them under their own names too, by deriving from this and copying the panel's.
struct SearchPanelWidgets {
    QLineEdit* search_input = nullptr;
    QPushButton* btn_reset = nullptr;  // the "X" beside the search field
    QPushButton* btn_search = nullptr;
    QLabel* lbl_status = nullptr;
    QLineEdit* refine_input = nullptr;
    QPushButton* btn_refine = nullptr;
};

// The search column that the main window and the archive share: the field with its reset
// "X", the mode radios, the search button, the status, the history of steps, and the field,
// radios and button of a refinement. It only shows and asks; what a search does is up to its
// owner, who answers the signals. No button in it is a dialog's default: Enter in a field
// does only what the field does.
class SearchPanel final : public QWidget, public SearchPanelWidgets {
    Q_OBJECT

public:
    struct Labels {
        QString placeholder;       // of the search field
        QString reset_tooltip;     // of the "X"; none when empty
        QStringList refine_modes;  // the refinement's radios for "Charakter", "Text", "Alles"
    };

    explicit SearchPanel(const Labels& labels, QWidget* parent = nullptr);

    QList<QRadioButton*> mode_buttons;         // "Charakter" checked at first
    QList<QRadioButton*> refine_mode_buttons;  // "Alles" checked at first

    // "Charakter", "Text" or "Alles".
    QString mode() const;
    QString refine_mode() const;

    // Puts `widget` between the status and the history.
    void add_below_status(QWidget* widget);
    // One button per step, oldest first; a click asks for that step.
    void set_history(const QStringList& texts);
    // The field, radios and button of the search, or of the refinement.
    void enable_search(bool on);
    void enable_refine(bool on);

Q_SIGNALS:
    void search_requested();
    void reset_requested();
    void refine_requested();
    void history_chosen(qsizetype index);

private:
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

}  // namespace qm
