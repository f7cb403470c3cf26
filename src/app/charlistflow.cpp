#include "app/charlistflow.h"

#include "app/leftpanel.h"
#include "archive/charlistdialog.h"
#include "display/searchpanel.h"
#include "display/theme.h"

#include <QMessageBox>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QString LOADING = u"Lade Charakterliste..."_s;

}  // namespace

CharlistFlow::CharlistFlow(QWidget* window, LeftPanel* panel, const OsConventions& os,
                           std::function<QString()> base_path)
    : _window(window)
    , _panel(panel)
    , _os(os)
    , _base_path(std::move(base_path))
    , _charlist_timer(new QTimer(this))
{
    _charlist_timer->setInterval(200);
    // A search started meanwhile owns the status line; its texts are not overwritten.
    connect(_charlist_timer, &QTimer::timeout, this, [this] {
        if (_cw && _panel->search_panel()->status().startsWith(LOADING))
            _panel->search_panel()->set_status(charlist_progress_text(_cw->progress));
    });
}

CharlistFlow::~CharlistFlow()
{
    if (_cw) {
        _cw->wait();
        delete _cw.data();
    }
}

void CharlistFlow::interrupt()
{
    if (_cw)
        _cw->requestInterruption();
}

void CharlistFlow::start(const QStringList& char_folders)
{
    // The button is disabled while a list is built; a request from elsewhere in the meantime
    // gets the list already on its way.
    if (_cw && _cw->isRunning())
        return;
    if (char_folders.isEmpty()) {
        QMessageBox::warning(_window, u"Fehler"_s, u"Kein Pfad geladen."_s);
        return;
    }
    _panel->enable_charlist(false);
    _panel->search_panel()->set_status(LOADING);
    auto* worker = new CharMapWorker(char_folders, _os);
    _cw = worker;
    connect(worker, &CharMapWorker::done, this, &CharlistFlow::_on_charlist);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    _charlist_timer->start();
    worker->start();
}

void CharlistFlow::_on_charlist(const AccountMap& account_map)
{
    _charlist_timer->stop();
    _panel->enable_charlist(true);
    _panel->search_panel()->set_status({});
    CharacterListDialog dlg(account_map, _base_path(), _window, _os);
    dlg.setStyleSheet(STYLE);
    dlg.exec();
}

}  // namespace qm
