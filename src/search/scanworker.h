#pragma once

#include "logs/logentry.h"
#include "search/scanengine.h"

#include <QString>
#include <QThread>

namespace qm {

// One search or refinement on its own thread. The worker reads files only; its result goes
// to the GUI thread through `done`. Whoever starts it keeps it alive until `finished`.
class ScanWorker final : public QThread {
    Q_OBJECT

public:
    ScanWorker(LogEntries entries, QString pattern, SearchMode mode, const OsConventions& os,
               QObject* parent = nullptr);

    const LogEntries entries;
    const QString pattern;
    const SearchMode mode;
    const OsConventions os;

    // Set when a newer scan has taken this one's place: the scan stops early and `done` is
    // not emitted.
    ScanControl control;

Q_SIGNALS:
    // `too_large`: logs left out because they are too large to be read whole.
    void done(const qm::HitGroups& hits, const qm::LogEntries& files, qsizetype too_large);

protected:
    void run() override;
};

}  // namespace qm
