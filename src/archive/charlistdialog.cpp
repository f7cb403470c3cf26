#include "archive/charlistdialog.h"

#include "base/work.h"
#include "display/blockwriter.h"
#include "display/documentfeed.h"
#include "display/linehtml.h"
#include "display/theme.h"
#include "display/widgets.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Fills `doc` (new and empty, set up like the view's) with exactly the document that
// setHtml(charlist_view_html(map, max_rows)) makes, writing its blocks directly, which takes a
// fraction of the import's time and memory; should a name hold a character that the import
// turns into a block of its own, the markup is imported after all. `stop` is asked between
// rows; once it holds, the document is left unfinished. Any thread.
void fill_charlist_document(QTextDocument& doc, const AccountMap& map, qsizetype max_rows,
                            const std::function<bool()>& stop)
{
    // The formats the import gives the rows' markup: the rows' padding and borders are dropped.
    const QTextBlockFormat plain_block;
    const QTextCharFormat none;
    const QTextCharFormat account = coloured(u"#5dd8ff", true);
    const QTextCharFormat character = coloured(u"#e6e6e6");
    const QTextCharFormat days = coloured(u"#6b7280");
    const QTextCharFormat note = coloured(u"#c8a84b", false, true);
    const QTextCharFormat gold = coloured(u"#c8a84b");
    const qsizetype rows = std::min(map.size(), max_rows);
    bool exact = true;
    {
        BlockWriter out(doc);
        for (qsizetype i = 0; i < rows; ++i) {
            if (i % 256 == 0 && stop && stop())
                return;
            out.block(plain_block, none);
            out.log_text(map.account(i), account, VIEW_TEXT_CHARS);
            out.text(u"\u00a0\u00a0", none);
            const qsizetype shown = charlist_row_characters(map, i);
            for (qsizetype k = 0; k < shown; ++k) {
                if (k > 0)
                    out.text(u" \u00b7 ", none);
                out.log_text(map.character(i, k), character, VIEW_TEXT_CHARS);
                const QString played = charlist_days_text(map.days(i, k));
                if (!played.isEmpty())
                    out.text(played, days);
            }
            if (shown < map.character_count(i)) {
                out.text(u" \u00b7 ", none);
                out.text(charlist_row_note_text(map.character_count(i) - shown), note);
            }
        }
        if (rows < map.size()) {
            out.block(plain_block, gold);
            out.text(charlist_cut_notice_text(map.size() - rows), gold);
        }
        exact = out.exact();
    }
    if (!exact && !(stop && stop()))
        doc.setHtml(charlist_view_html(map, max_rows));
}

}  // namespace

CharacterListDialog::CharacterListDialog(AccountMap account_map, const QString& base_path,
                                         QWidget* parent, const OsConventions& os,
                                         qsizetype max_rows)
    : QDialog(parent)
    , account_map(std::move(account_map))
    , base_path(base_path)
    , _os(os)
    , _max_rows(max_rows)
{
    setWindowTitle(u"Charakterliste"_s);
    resize(740, 540);

    auto* layout = new QVBoxLayout(this);

    _lbl_title = new QLabel(charlist_title(this->account_map));
    _lbl_title->setObjectName(u"charlist_title"_s);
    _lbl_title->setStyleSheet(u"color:#c8a84b;font-size:13px;padding:4px 0 8px 0;"_s);
    layout->addWidget(_lbl_title);

    _view = new QTextEdit;
    _view->setObjectName(u"charlist_view"_s);
    _view->setReadOnly(true);
    layout->addWidget(_view, 1);
    _feed = new DocumentFeed(_view);
    _export_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    // Hundreds of thousands of accounts take seconds to lay out; the dialog is up at once and
    // says so meanwhile.
    _view->setHtml(LOADING_HTML.toString());

    auto* row = new QHBoxLayout;
    // Enter presses no button here, so it never exports by surprise.
    _btn_export = new QPushButton(u"💾  Als CSV + HTML exportieren"_s);
    _btn_export->setAutoDefault(false);
    _btn_export->setObjectName(u"accent"_s);
    connect(_btn_export, &QPushButton::clicked, this, &CharacterListDialog::_export);
    row->addWidget(_btn_export);
    row->addStretch();
    _btn_close = new QPushButton(u"Schließen"_s);
    _btn_close->setObjectName(u"btn_close"_s);
    _btn_close->setAutoDefault(false);
    _btn_close->setStyleSheet(u"color:#c8a84b;border-color:#c8a84b;"_s);
    connect(_btn_close, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(_btn_close);
    layout->addLayout(row);

    auto* close_shortcut = new QShortcut(QKeySequence(u"Ctrl+W"_s), this);
    connect(close_shortcut, &QShortcut::activated, this, &QDialog::close);
}

bool CharacterListDialog::idle_for_tests() const
{
    return _list_requested && !_feed->pending() && !_export_runner->running();
}

void CharacterListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
    if (!_list_requested)
        _show_list();
}

void CharacterListDialog::_show_list()
{
    // The document takes the view's font when it is requested, and the style sheet sets that
    // font only once the dialog is shown.
    _list_requested = true;
    if (account_map.empty()) {
        _feed->show_html(QString());
        return;
    }
    _feed->show_document([map = account_map, max_rows = _max_rows](
                             QTextDocument& doc, const std::function<bool()>& overtaken) {
        fill_charlist_document(doc, map, max_rows, overtaken);
    });
}

void CharacterListDialog::_export()
{
    // Hundreds of thousands of accounts take the better part of a second to write.
    _btn_export->setEnabled(false);
    _export_runner->start(
        [map = account_map, base = base_path, day = QDate::currentDate(), os = _os](WorkProgress&) {
            return export_charlist(map, base, day, os);
        },
        [this](const CharlistExport& result) {
            _btn_export->setEnabled(true);
            QMessageBox box(result.ok() ? QMessageBox::NoIcon : QMessageBox::Warning, u"Export"_s,
                            charlist_export_message(result), QMessageBox::Ok, this);
            // Folder names may hold "<" or "&".
            box.setTextFormat(Qt::PlainText);
            _exec_styled(&box);
        });
}

}  // namespace qm
