#pragma once

#include "archive/charlist.h"
#include "base/osconventions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

namespace qm {

class LeftPanel;

// The main window's character list: built on a worker from the loaded character folders while
// the status line tells how far it has come, then shown in its dialog over the window.
class CharlistFlow final : public QObject {
    Q_OBJECT

public:
    // The panel's button is disabled while a list is built, its status tells the progress;
    // `base_path` gives the loaded log folder when the list is shown, whose edited-logs folder
    // takes the list's export.
    CharlistFlow(QWidget* window, LeftPanel* panel, const OsConventions& os,
                 std::function<QString()> base_path);
    // Waits for a worker still running; interrupt() first makes that short.
    ~CharlistFlow() override;

    // Builds the list of `char_folders`. A list already on its way is not built again; with no
    // folders loaded the user is told so.
    void start(const QStringList& char_folders);
    // Asks a worker still running to stop at its next log.
    void interrupt();
    // The worker while it runs (until it is deleted), else null.
    QPointer<CharMapWorker> worker() const { return _cw; }

private:
    // Shows the list built by `_cw` in its dialog.
    void _on_charlist(const qm::AccountMap& account_map);

    QWidget* _window;
    LeftPanel* _panel;
    OsConventions _os;
    std::function<QString()> _base_path;
    QPointer<CharMapWorker> _cw;
    QTimer* _charlist_timer = nullptr;  // shows how far `_cw` has come
};

}  // namespace qm
