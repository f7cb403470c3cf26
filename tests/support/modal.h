#pragma once

// Answering the modal dialogs that a window under test opens.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qm::test {

// Acts on the first modal widget that `wanted` accepts as soon as it is up. One that never
// comes is given up after a while, and a wrong modal widget is then rejected, so a wrong
// guess fails instead of hanging.
inline void on_modal(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(20000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, wanted, act] {
        QWidget* w = qApp->activeModalWidget();
        if (w && wanted(w)) {
            timer->deleteLater();
            act(w);
        } else if (deadline.hasExpired()) {
            timer->deleteLater();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            qWarning("expected modal widget did not appear");
        }
    });
    timer->start(10);
}

// A test for on_modal that accepts the widget with this object name.
inline auto named(const QString& name)
{
    return [name](QWidget* w) {
        return w->objectName() == name;
    };
}

}  // namespace qm::test
