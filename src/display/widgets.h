#pragma once

// Small widgets that recur in the main window and the archive dialog.

#include <QString>
#include <QStringView>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qm {

// A text cut in the middle to at most `max_chars` characters, "…" standing for what was cut,
// so that a path keeps its beginning and its end. A label lays out and paints its whole text,
// so a label that shows a path the user or a settings file gave shows it through this.
QString elide_middle(const QString& text, qsizetype max_chars);

// The characters of a path that a label shows at most.
inline constexpr qsizetype PATH_LABEL_CHARS = 60;

// A path as a tooltip: whole up to PATH_TOOLTIP_CHARS characters (longer than any path a
// file system takes), broken into lines of 100 characters, and elided in the middle beyond.
inline constexpr qsizetype PATH_TOOLTIP_CHARS = 4096;
QString path_tooltip(const QString& path);

// What a view shows while its content is read off the GUI thread.
inline constexpr QStringView LOADING_HTML =
    u"<div style=\"color:#4b5563;padding:16px;\">Lade...</div>";

// A horizontal rule, object name "div".
QFrame* divider();

// A section heading showing `text`, object name "section".
QLabel* section_label(const QString& text);

// Makes `panel` the column left of a window's splitter: object name "left_panel", which the
// theme gives its backdrop, `width` pixels wide, its widgets stacked `margin` pixels from its
// edges. Returns the column's layout.
QVBoxLayout* make_left_panel(QWidget* panel, int width, int margin);

// A divider and the heading `text` under it: the start of a section of a left panel.
void add_section(QVBoxLayout* column, const QString& text);

}  // namespace qm
