/*
 * Creates two small widgets without a parent, which the caller must place in a layout, named for
 * style sheets.
 */
#include "app/widgets.h"

#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace qm {

QFrame* divider()
{
    auto* line = new QFrame;
    line->setObjectName(u"div"_s);
    line->setFrameShape(QFrame::HLine);
    return line;
}

QLabel* section_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(u"section"_s);
    return label;
}

}  // namespace qm
