#pragma once

// Reading and choosing the entries of a context menu that a widget under test pops up.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qm::test {

// What a popup menu showed: its entries, a separator as "---" ("<no menu>" when none came
// up), and its style sheet.
struct MenuSeen {
    QStringList texts{QStringLiteral("<no menu>")};
    QString style;
};

// The menu that `open` brings up. When `choose` names one of its entries, it is chosen as a
// click does: the menu closes, then the entry runs.
inline MenuSeen popup_menu(const std::function<void()>& open, const QString& choose = {})
{
    MenuSeen seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        seen.texts.clear();
        seen.style = menu->styleSheet();
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            seen.texts.append(a->isSeparator() ? QStringLiteral("---") : a->text());
            if (!choose.isEmpty() && a->text() == choose)
                chosen = a;
        }
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    poll.start();
    open();
    return seen;
}

}  // namespace qm::test
