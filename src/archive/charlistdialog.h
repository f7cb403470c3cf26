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

// The accounts found in the chat logs, each with its characters, and their export as CSV and
// HTML into the edited-logs folder of the log folder the dialog was opened for.
class CharacterListDialog final : public QDialog {
    Q_OBJECT

public:
    CharacterListDialog(AccountMap account_map, const QString& base_path, QWidget* parent,
                        const OsConventions& os);

    const AccountMap account_map;
    const QString base_path;

    QLabel* lbl_title = nullptr;
    QTextEdit* view = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Writes today's pair of files and tells the user where they went, or why not; the dialog
    // stays open either way.
    void _export();

    OsConventions _os;
};

}  // namespace qm
