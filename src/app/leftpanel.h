#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPoint;
class QProgressBar;
class QPushButton;

namespace qm {

class SearchPanel;

// The main window's left column: the character folders with "Alle" and "Keine", the search
// panel with the progress of a scan under its status, and the buttons of the export, the
// character list, the archive, the play history, the live window and the spam toggle. It only shows
// and asks; the main window answers the buttons. Tests find its widgets by object name:
// "folder_list", "scan_progress", "scan_cancel" (beside the bar), "accent" (the export button),
// "btn_charlist", "btn_archiv", "btn_history", "btn_live" and "spam_btn".
class LeftPanel final : public QWidget {
    Q_OBJECT

public:
    explicit LeftPanel(QWidget* parent = nullptr);

    SearchPanel* search_panel() const noexcept { return _search_panel; }

    // Lists the character folders `names`, none selected.
    void set_folders(const QStringList& names);
    // The names of the selected folders.
    QStringList selected_folders() const;

    void enable_export(bool on);
    void enable_charlist(bool on);
    // Dialog spam is folded away (the spam toggle is checked).
    bool hide_spam() const;

    // The bar of a scan over `total` files, of which `done` are read, with its cancel button;
    // end_progress() fills and hides both.
    void start_progress(qsizetype total);
    void show_progress(qsizetype done);
    void end_progress();

Q_SIGNALS:
    void export_clicked();
    void charlist_clicked();
    void archiv_clicked();
    // The scan's cancel button was clicked.
    void cancel_scan_clicked();
    void history_clicked();
    // Follow the newest chat log of the selected folders (all when none is selected), or of
    // the folder `folder` when it comes from the folder list's menu.
    void live_clicked(const QString& folder);
    // The spam toggle was clicked; its text and hide_spam() follow already.
    void spam_clicked();

private:
    void _folder_list_menu(const QPoint& pos);

    QListWidget* _folder_list = nullptr;
    SearchPanel* _search_panel = nullptr;
    // Files read of the files to read, under the status while a scan runs; hidden otherwise.
    QProgressBar* _scan_progress = nullptr;
    QWidget* _scan_row = nullptr;  // the bar and its cancel button
    QPushButton* _btn_export = nullptr;
    QPushButton* _btn_charlist = nullptr;
    QPushButton* _btn_archiv = nullptr;
    // Checked while Dialog spam is folded away; its text follows a click.
    QPushButton* _spam_btn = nullptr;
};

}  // namespace qm
