#pragma once

// Small widgets that recur in the main window and the archive dialog.

class QFrame;
class QLabel;
class QString;

namespace qm {

// A horizontal rule, object name "div".
QFrame* divider();

// A section heading showing `text`, object name "section".
QLabel* section_label(const QString& text);

}  // namespace qm
