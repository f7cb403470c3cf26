#include "archive/charlistdialog.h"

#include "display/theme.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qm {

CharacterListDialog::CharacterListDialog(AccountMap account_map, const QString& base_path,
                                         QWidget* parent, const OsConventions& os)
    : QDialog(parent)
    , account_map(std::move(account_map))
    , base_path(base_path)
    , _os(os)
{
    setWindowTitle(u"Charakterliste"_s);
    resize(740, 540);

    auto* layout = new QVBoxLayout(this);

    lbl_title = new QLabel(charlist_title(this->account_map));
    lbl_title->setStyleSheet(u"color:#c8a84b;font-size:13px;padding:4px 0 8px 0;"_s);
    layout->addWidget(lbl_title);

    view = new QTextEdit;
    view->setReadOnly(true);
    view->setHtml(charlist_view_html(this->account_map));
    layout->addWidget(view, 1);

    auto* row = new QHBoxLayout;
    // Enter presses no button here, so it never exports by surprise.
    btn_export = new QPushButton(u"💾  Als CSV + HTML exportieren"_s);
    btn_export->setAutoDefault(false);
    btn_export->setObjectName(u"accent"_s);
    connect(btn_export, &QPushButton::clicked, this, &CharacterListDialog::_export);
    row->addWidget(btn_export);
    row->addStretch();
    btn_close = new QPushButton(u"Schließen"_s);
    btn_close->setAutoDefault(false);
    btn_close->setStyleSheet(u"color:#c8a84b;border-color:#c8a84b;"_s);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(btn_close);
    layout->addLayout(row);

    auto* close_shortcut = new QShortcut(QKeySequence(u"Ctrl+W"_s), this);
    connect(close_shortcut, &QShortcut::activated, this, &QDialog::close);
}

void CharacterListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

void CharacterListDialog::_export()
{
    const CharlistExport result =
        export_charlist(account_map, base_path, QDate::currentDate(), _os);
    QMessageBox box(result.ok() ? QMessageBox::NoIcon : QMessageBox::Warning, u"Export"_s,
                    charlist_export_message(result), QMessageBox::Ok, this);
    // Folder names may hold "<" or "&".
    box.setTextFormat(Qt::PlainText);
    _exec_styled(&box);
}

}  // namespace qm
