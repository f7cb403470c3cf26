#pragma once

// Reaching a window's widgets as the tests and benchmarks do: by object name, never through
// the window's members.

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace qm::test {

// The one child of `parent` of type T named `name`. A name that is missing or not unique stops
// the run here, naming it, rather than on a null pointer or the wrong widget later.
template <typename T>
T* named(const QObject* parent, const QString& name)
{
    const QList<T*> found = parent->findChildren<T*>(name);
    if (found.size() != 1)
        qFatal("%d children named \"%s\"", int(found.size()), qPrintable(name));
    return found.front();
}

}  // namespace qm::test
