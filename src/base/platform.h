#pragma once

// The small platform layer: what only Windows offers, and a neutral behaviour elsewhere.

#include <QString>

class QWidget;

namespace qm::platform {

// Before the QApplication exists: under Wine, unless a platform was chosen, the windows platform
// draws text with its FreeType font engine. Wine hands Windows programs the host's fonts, among
// them bitmap-only colour emoji fonts for which Wine gives no outline metrics, and Qt's GDI
// font engine crashes on those. On Windows itself nothing changes.
void prefer_freetype_under_wine();

// Colours the title bar of the top-level widget `win` dark green with gold text through the
// Windows desktop window manager. Elsewhere, or where the attributes are unknown, it does
// nothing. It never fails and reports nothing.
void style_titlebar(QWidget* win) noexcept;

// Shows a modal error box without an owner window: MessageBoxW on Windows, a QMessageBox with
// the same title and text elsewhere (which needs a QApplication to exist).
void show_error_box(const QString& title, const QString& text);

}  // namespace qm::platform
