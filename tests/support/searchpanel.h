#pragma once

// Reading a search panel as a user sees it.

#include "display/searchpanel.h"
#include "support/named.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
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

// Chooses the days to search by the text of their entry ("Alle Tage", ..., "Zeitraum…"); for a
// range, sets its ends as a user would in the two date fields.
inline void choose_days(SearchPanel* panel, const QString& choice, QDate from = {}, QDate to = {})
{
    auto* box = named<QComboBox>(panel, QStringLiteral("day_span"));
    const int index = box->findText(choice);
    if (index < 0)
        qFatal("no choice of days \"%s\"", qPrintable(choice));
    box->setCurrentIndex(index);
    if (from.isValid())
        named<QDateEdit>(panel, QStringLiteral("day_from"))->setDate(from);
    if (to.isValid())
        named<QDateEdit>(panel, QStringLiteral("day_to"))->setDate(to);
}

}  // namespace qm::test
