#pragma once

// The program's look: the application style sheet, the context-menu style, the two built-in
// pictures, the main window's background painting and the styled dialog runner.

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QDialog;
class QMenu;
class QPainter;
class QWidget;

namespace qm {

extern const QString STYLE;
extern const QString MENU_STYLE;
extern const QString GOLD_BUTTON_RULE;
// What the export's input dialog gets after STYLE instead of the gold button rule.
extern const QString EXPORT_DIALOG_RULES;

// Decoded anew on every call; an empty icon when the picture cannot be decoded.
QIcon load_icon();
// The background picture; a null pixmap when it cannot be decoded.
QPixmap load_background();
// The decoders behind the two loaders: the image format is recognised from the data.
QIcon decode_icon(const QByteArray& data);
QPixmap decode_background(const QByteArray& data);

// Where the picture scaled to cover `window` (KeepAspectRatioByExpanding) is drawn: the
// halves of the (zero or negative) excess, rounded toward negative infinity.
QPoint background_offset(QSize window, QSize scaled) noexcept;

// Paints `background` over the whole of `target` at opacity 0.8, scaled to cover it and cut
// about equally on both sides. Does nothing for a null pixmap.
void paint_background(QPainter& painter, const QPixmap& background, QSize target);

// paint_background() for a window: the scaled picture is kept until the size changes. A window
// paints its background again for every child that changes (a progress bar, a status text), and
// scaling the picture smoothly to the whole window each time costs the GUI thread many
// milliseconds, more while the scan's threads take the cores.
class ScaledBackground final {
public:
    explicit ScaledBackground(QPixmap background = {});
    bool isNull() const noexcept { return _background.isNull(); }
    void paint(QPainter& painter, QSize target);

private:
    QPixmap _background;
    QPixmap _scaled;
    QSize _scaled_for;
};

// A context menu with the menu style sheet, parented to `parent`.
QMenu* make_context_menu(QWidget* parent);

// Runs `dlg` modally with STYLE and the gold button rule, colouring its title bar once its
// event loop runs; returns the dialog's result code.
int _exec_styled(QDialog* dlg);

// Colours the title bar of the top-level widget `win` (Windows only; elsewhere nothing).
void _style_titlebar(QWidget* win) noexcept;

}  // namespace qm
