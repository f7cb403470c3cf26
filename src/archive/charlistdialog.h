#pragma once

#include "archive/charlist.h"
#include "base/osconventions.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QShowEvent;
class QTextEdit;

namespace qm {

class DocumentFeed;
class WorkRunner;

// The accounts found in the chat logs, each with its characters, and their export as CSV and
// HTML into the edited-logs folder of the log folder the dialog was opened for. The view is
// built off the GUI thread and shows at most `max_rows` accounts (charlist_view_html); the
// export writes them all. Tests find its widgets by object name: "charlist_title",
// "charlist_view", "accent" (the export button) and "btn_close".
class CharacterListDialog final : public QDialog {
    Q_OBJECT

public:
    CharacterListDialog(AccountMap account_map, const QString& base_path, QWidget* parent,
                        const OsConventions& os, qsizetype max_rows = MAX_SHOWN_LINES);

    const AccountMap account_map;
    const QString base_path;

    // True once the view shows the list, which it starts to build when the dialog is first
    // shown, and no export runs.
    bool idle_for_tests() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Writes today's pair of files off the GUI thread, the button disabled meanwhile, then tells
    // the user where they went, or why not; the dialog stays open either way. A dialog closed
    // meanwhile lets the export finish without a word.
    void _export();
    // Builds the view's document off the GUI thread.
    void _show_list();

    QLabel* _lbl_title = nullptr;
    QTextEdit* _view = nullptr;
    QPushButton* _btn_export = nullptr;
    QPushButton* _btn_close = nullptr;
    OsConventions _os;
    qsizetype _max_rows;
    DocumentFeed* _feed = nullptr;
    bool _list_requested = false;
    WorkRunner* _export_runner = nullptr;  // writes the export's files off the GUI thread
};

}  // namespace qm
