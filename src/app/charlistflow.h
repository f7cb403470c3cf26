#pragma once

#include "archive/charlist.h"
#include "base/osconventions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qm {

class LeftPanel;
class WorkRunner;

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

    // Builds the list of `char_folders`. A list already on its way is not built again; with no
    // folders loaded the user is told so.
    void start(const QStringList& char_folders);
    // A list is being built. Going, the flow stops the build at its next log and waits for it.
    bool running() const;

private:
    // Shows the built list in its dialog.
    void _on_charlist(const qm::AccountMap& account_map);

    QWidget* _window;
    LeftPanel* _panel;
    OsConventions _os;
    std::function<QString()> _base_path;
    WorkRunner* _runner;  // builds the list on a thread of its own
};

}  // namespace qm
