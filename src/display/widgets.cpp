/*
 * Shortens and wraps long paths without splitting a surrogate pair, and builds the parentless
 * rules and headings that a left panel's column layout stacks and takes over.
 */
#include "display/widgets.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Moves a cut off a low surrogate, so that no character is split.
qsizetype whole_char_at(const QString& text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
}

}  // namespace

QString elide_middle(const QString& text, qsizetype max_chars)
{
    // Needs `max_chars` of at least 1. For 100 units cut to 60, the head is 30, the tail starts at
    // 100 - 29 = 71, and the ellipsis makes 60.
    if (text.size() <= max_chars)
        return text;
    const qsizetype head = whole_char_at(text, max_chars / 2);
    qsizetype tail_from = text.size() - (max_chars - 1 - max_chars / 2);
    // Steps forward, not back as the head does, so the result can only get shorter than
    // `max_chars`.
    if (tail_from < text.size() && text[tail_from].isLowSurrogate())
        ++tail_from;
    return text.first(head) + u'\u2026' + text.sliced(tail_from);
}

QString path_tooltip(const QString& path)
{
    constexpr qsizetype LINE = 100;
    const QString shown = elide_middle(path, PATH_TOOLTIP_CHARS);
    QString out;
    out.reserve(shown.size() + shown.size() / LINE);
    for (qsizetype at = 0; at < shown.size();) {
        // A pair across the cut moves whole to the next line, leaving 99 units here.
        const qsizetype end = whole_char_at(shown, std::min(at + LINE, shown.size()));
        if (at > 0)
            out += u'\n';
        out += QStringView(shown).sliced(at, end - at);
        at = end;
    }
    return out;
}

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

QVBoxLayout* make_left_panel(QWidget* panel, int width, int margin)
{
    panel->setObjectName(u"left_panel"_s);
    panel->setFixedWidth(width);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(4);
    return column;
}

void add_section(QVBoxLayout* column, const QString& text)
{
    // `addWidget` reparents both to the widget the layout is installed on, which then deletes
    // them.
    column->addWidget(divider());
    column->addWidget(section_label(text));
}

}  // namespace qm
