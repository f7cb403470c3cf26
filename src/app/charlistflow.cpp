#include "app/charlistflow.h"

#include "app/leftpanel.h"
#include "archive/charlistdialog.h"
#include "base/work.h"
#include "display/searchpanel.h"
#include "display/theme.h"

#include <QMessageBox>

#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The status text before the chat logs are counted; later ones begin with it.
QString loading()
{
    return charlist_progress_text(0, 0);
}

}  // namespace

CharlistFlow::CharlistFlow(QWidget* window, LeftPanel* panel, const OsConventions& os,
                           std::function<QString()> base_path)
    : _window(window)
    , _panel(panel)
    , _os(os)
    , _base_path(std::move(base_path))
    , _runner(new WorkRunner(this, WorkRunner::Place::OwnThread))
{
    // A search started meanwhile owns the status line; its texts are not overwritten.
    connect(_runner, &WorkRunner::progressed, this, [this](qsizetype done, qsizetype total) {
        if (_panel->search_panel()->status().startsWith(loading()))
            _panel->search_panel()->set_status(charlist_progress_text(done, total));
    });
}

bool CharlistFlow::running() const
{
    return _runner->running();
}

void CharlistFlow::start(const QStringList& char_folders)
{
    // The button is disabled while a list is built; a request from elsewhere in the meantime
    // gets the list already on its way.
    if (_runner->running())
        return;
    if (char_folders.isEmpty()) {
        QMessageBox::warning(_window, u"Fehler"_s, u"Kein Pfad geladen."_s);
        return;
    }
    _panel->enable_charlist(false);
    _panel->search_panel()->set_status(loading());
    _runner->start(
        [folders = char_folders, os = _os](WorkProgress& progress) {
            return build_account_map(folders, os, &progress);
        },
        [this](const AccountMap& account_map) { _on_charlist(account_map); });
}

void CharlistFlow::_on_charlist(const AccountMap& account_map)
{
    _panel->enable_charlist(true);
    _panel->search_panel()->set_status({});
    CharacterListDialog dlg(account_map, _base_path(), _window, _os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
