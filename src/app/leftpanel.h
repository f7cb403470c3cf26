#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPoint;
class QProgressBar;
class QPushButton;

namespace qm {

class SearchPanel;

// The widgets of the left panel that the main window works with; the window takes them under
// its own names too, as it does the search panel's.
struct LeftPanelWidgets {
    QListWidget* folder_list = nullptr;
    SearchPanel* search_panel = nullptr;
    // Files read of the files to read, under the status while a scan runs; hidden otherwise.
    QProgressBar* scan_progress = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_charlist = nullptr;
    QPushButton* btn_archiv = nullptr;
    // Checked while Dialog spam is folded away; its text follows a click.
    QPushButton* spam_btn = nullptr;
};

// The main window's left column: the character folders with "Alle" and "Keine", the search
// panel with the progress of a scan under its status, and the buttons of the export, the
// character list, the archive and the spam toggle. It only shows and asks; the main window
// answers the buttons.
class LeftPanel final : public QWidget, public LeftPanelWidgets {
    Q_OBJECT

public:
    explicit LeftPanel(QWidget* parent = nullptr);

    // The names of the selected folders.
    QStringList selected_folders() const;

    // The bar of a scan over `total` files, of which `done` are read; end_progress() fills
    // and hides it.
    void start_progress(qsizetype total);
    void show_progress(qsizetype done);
    void end_progress();

private:
    void _folder_list_menu(const QPoint& pos);
};

}  // namespace qm
