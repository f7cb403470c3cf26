#pragma once

// Reading a search panel as a user sees it.

#include "display/searchpanel.h"

#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QStringList>

namespace qm::test {

// The history's buttons, oldest first (buttons on their way out are no longer in its layout).
inline QList<QPushButton*> history_buttons(const SearchPanel* panel)
{
    QList<QPushButton*> out;
    const QLayout* layout = panel->findChild<QWidget*>(QStringLiteral("history"))->layout();
    for (int i = 0; i < layout->count(); ++i)
        out.append(qobject_cast<QPushButton*>(layout->itemAt(i)->widget()));
    return out;
}

inline QStringList history_texts(const SearchPanel* panel)
{
    QStringList out;
    for (const QPushButton* b : history_buttons(panel))
        out.append(b->text());
    return out;
}

}  // namespace qm::test
