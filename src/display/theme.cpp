/*
 * Holds the program's style sheets and supplies the built-in pictures, the painting of the
 * background and the running of styled dialogs. A picture's bytes are read from the compiled-in
 * resources and then decoded; a failure in either step ends in an empty icon or pixmap instead of
 * an error. Painting is split into scaling and drawing, shared by a function that scales on every
 * call and a class that keeps the scaled picture. Dialogs get their sheet before they run and
 * their title bar colour once they are running.
 */
#include "display/theme.h"

#include "base/platform.h"

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <mutex>

// The resource initialiser lives in the global namespace; the library is static, so nothing
// registers the pictures unless someone calls it.
static void init_quillmoor_resources()
{
    // The macro builds the name of the function it calls from this argument, so it must match the
    // name of the resource collection; a mismatch shows up at link time.
    Q_INIT_RESOURCE(quillmoor);
}

namespace qm {

// Between rules of equal specificity the later one wins, while an id rule such as
// QPushButton#primary beats the plain QPushButton rule wherever it stands. The ids are object
// names set in the widget code ("primary" and "status" in the search panel, for example), so
// renaming one there silently drops its look. Alpha runs to 255: the left panel's 155 is about 61
// % opaque and lets the rest of what lies behind it through.
const QString STYLE = QStringLiteral(
    "QMainWindow { background: transparent; }\n"
    "QWidget { "
    "color: #d4e8cc; font-family: Georgia, 'Times New Roman', serif; font-size: 13px; }\n"
    "QSplitter::handle { background: rgba(20, 50, 25, 180); }\n"
    "QWidget#left_panel { "
    "background: rgba(4, 12, 6, 155); border-right: 1px solid rgba(80, 120, 60, 120); }\n"
    "QWidget#right_panel { background: rgba(3, 9, 5, 145); }\n"
    "QListWidget { "
    "background: rgba(5, 18, 8, 160); border: 1px solid rgba(70, 110, 55, 150); "
    "border-radius: 4px; color: #c8dcc0; font-size: 12px; padding: 2px; }\n"
    "QListWidget::item { padding: 3px 6px; }\n"
    "QListWidget::item:selected { background: rgba(30, 80, 25, 200); color: #a8e890; }\n"
    "QListWidget::item:hover { background: rgba(15, 45, 12, 180); }\n"
    "QLineEdit { "
    "background: rgba(5, 18, 8, 170); border: 1px solid rgba(70, 110, 55, 160); "
    "border-radius: 4px; color: #d4e8cc; padding: 6px 8px; font-size: 13px; }\n"
    "QLineEdit:focus { border-color: #8ab840; }\n"
    "QPushButton { "
    "background: rgba(8, 28, 10, 200); border: 1px solid rgba(60, 100, 45, 160); "
    "border-radius: 4px; color: #b8d4a8; padding: 6px 10px; "
    "font-size: 12px; text-align: left; }\n"
    "QPushButton:hover { "
    "background: rgba(15, 45, 15, 220); border-color: #6aaa40; color: #d4e8cc; }\n"
    "QPushButton:pressed { background: rgba(20, 55, 18, 230); }\n"
    "QPushButton:disabled { "
    "color: rgba(100, 140, 80, 100); border-color: rgba(40, 70, 30, 100); }\n"
    "QPushButton#primary { "
    "background: rgba(20, 60, 15, 210); border: 1px solid #8ab840; "
    "color: #a8e870; font-weight: bold; text-align: center; }\n"
    "QPushButton#primary:hover { background: rgba(30, 80, 20, 230); }\n"
    "QPushButton#accent { "
    "background: rgba(55, 38, 5, 210); border: 1px solid #c8a84b; "
    "color: #c8a84b; text-align: center; }\n"
    "QPushButton#accent:hover { background: rgba(75, 52, 8, 230); }\n"
    "QRadioButton { color: rgba(160, 200, 140, 200); spacing: 5px; }\n"
    "QRadioButton:checked { color: #d4e8cc; }\n"
    "QRadioButton::indicator { width: 13px; height: 13px; }\n"
    "QTextEdit { "
    "background: rgba(3, 9, 5, 145); border: none; color: #c8dcc0; "
    "font-family: Georgia, 'Times New Roman', serif; font-size: 13px; padding: 8px; "
    "selection-background-color: rgba(30, 80, 20, 200); }\n"
    "QScrollBar:vertical { background: rgba(5, 18, 8, 180); width: 7px; border: none; }\n"
    "QScrollBar::handle:vertical { "
    "background: rgba(70, 110, 50, 200); border-radius: 3px; min-height: 20px; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
    "QScrollBar:horizontal { background: rgba(5, 18, 8, 180); height: 7px; border: none; }\n"
    "QScrollBar::handle:horizontal { background: rgba(70, 110, 50, 200); border-radius: 3px; }\n"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }\n"
    "QLabel#section { "
    "color: rgba(120, 170, 90, 200); font-size: 10px; letter-spacing: 1px; "
    "padding: 6px 0 2px 0; }\n"
    "QLabel#status { color: #8ab840; font-size: 12px; }\n"
    "QLabel#hint { color: rgba(110, 155, 85, 180); font-size: 11px; font-style: italic; }\n"
    "QFrame#div { background: rgba(60, 100, 40, 100); max-height: 1px; }\n"
    // The find bar under a text view: a dark ground like the view's own, flat buttons.
    "QFrame#find_bar { background: #06140a; border-top: 1px solid rgba(70, 110, 55, 160); }\n"
    "QFrame#find_bar QLineEdit { padding: 3px 6px; }\n"
    "QLabel#find_count { color: #8ab840; font-size: 12px; }\n"
    "QFrame#find_bar QToolButton { "
    "background: transparent; border: none; color: #b8d4a8; padding: 2px 6px; }\n"
    "QFrame#find_bar QToolButton:hover { color: #ffe066; }\n"
    "QDialog { background-color: #040e06; color: #c8dcc0; }\n"
    "QMessageBox { background-color: #040e06; color: #c8dcc0; }\n"
    "QInputDialog { background-color: #040e06; color: #c8dcc0; }\n"
    // Qt's own folder dialog, where the platform has none, takes the window's sheet: its views,
    // headers, boxes and menus need a dark ground under the light text.
    "QFileDialog QAbstractItemView { "
    "background: #06140a; border: 1px solid rgba(70, 110, 55, 150); color: #c8dcc0; "
    "selection-background-color: #1e5019; selection-color: #a8e890; }\n"
    "QFileDialog QHeaderView { background: #0d2010; border: none; }\n"
    "QFileDialog QHeaderView::section { "
    "background: #0d2010; color: #c8dcc0; border: none; border-right: 1px solid #3a6a30; "
    "border-bottom: 1px solid #3a6a30; padding: 2px 6px; }\n"
    // Drop-down boxes and date fields, the folder dialog's and the choice of days alike, with
    // their open lists and calendars.
    "QComboBox, QDateEdit { "
    "background: #06140a; border: 1px solid rgba(70, 110, 55, 160); border-radius: 4px; "
    "color: #c8dcc0; padding: 3px 8px; }\n"
    // Two date fields share the narrow search column: their text needs the room.
    "QDateEdit { padding: 3px 2px; }\n"
    // The calendar's bar of month and year first: the rule of its days, written later, wins
    // over it for the days.
    "QCalendarWidget > QWidget { background: #0d2010; }\n"
    "QComboBox QAbstractItemView, QCalendarWidget QAbstractItemView { "
    "background: #06140a; color: #c8dcc0; "
    "selection-background-color: #1e5019; selection-color: #a8e890; }\n"
    "QFileDialog QMenu { background: #0d2010; border: 1px solid #3a6a30; color: #c8a84b; }\n"
    "QFileDialog QMenu::item:selected { background: #1a3a18; color: #ffe066; }\n");

// Set on the menu itself, where it takes precedence over a sheet inherited from the parent. The
// folder dialog's menu rules at the end of STYLE use the same colours, so a change here belongs
// there too.
const QString MENU_STYLE =
    QStringLiteral("QMenu { background:#0d2010; border:1px solid #3a6a30; color:#c8a84b; }\n"
                   "QMenu::item:selected { background:#1a3a18; color:#ffe066; }\n");

// Has the same specificity as the plain QPushButton rule in STYLE and wins by being appended after
// it. Background and padding still come from STYLE, as do the more specific rules for hovered,
// pressed and disabled buttons.
const QString GOLD_BUTTON_RULE =
    QStringLiteral("QPushButton { color: #c8a84b; border-color: #c8a84b; }");

// A button in the button box whose text is exactly OK gets gold text and border, the others gold
// text only. The selector compares the whole text, so "&OK" would not match.
const QString EXPORT_DIALOG_RULES = QStringLiteral(
    "QDialogButtonBox QPushButton[text=\"OK\"] { color: #c8a84b; border-color: #c8a84b; }\n"
    "QPushButton { color: #c8a84b; }\n");

namespace {

// The leading ":/" makes QFile read from the program's resources instead of the disk.
const QString ICON_RESOURCE = QStringLiteral(":/quillmoor/icon.png");
const QString BACKGROUND_RESOURCE = QStringLiteral(":/quillmoor/background.jpg");

// A missing resource gives empty bytes, which the decoders reject like any unreadable picture, so
// the loaders need no check of their own.
QByteArray resource_bytes(const QString& path)
{
    // Registration must come before the first access, or the path does not exist. The flag limits
    // it to one run even if several threads ask at once.
    static std::once_flag once;
    std::call_once(once, init_quillmoor_resources);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Half of `excess`, rounded toward negative infinity: -33 gives -17.
int floor_half(int excess) noexcept
{
    // Integer division truncates toward zero, so -33 / 2 would give -16. Here 1 + 33 = 34, halved
    // 17, negated -17; the even -32 gives 33 / 2 = 16 and so -16.
    return excess >= 0 ? excess / 2 : -((1 - excess) / 2);
}

}  // namespace

// QPixmap needs the QGuiApplication to exist, so neither the decoders nor the loaders may run
// before it does.
QIcon decode_icon(const QByteArray& data)
{
    QPixmap pixmap;
    if (!pixmap.loadFromData(data))
        return {};
    return QIcon(pixmap);
}

QPixmap decode_background(const QByteArray& data)
{
    QPixmap pixmap;
    if (!pixmap.loadFromData(data))
        return {};
    return pixmap;
}

QIcon load_icon()
{
    return decode_icon(resource_bytes(ICON_RESOURCE));
}

// A null result can be passed on as it is: both ways of painting then draw nothing.
QPixmap load_background()
{
    return decode_background(resource_bytes(BACKGROUND_RESOURCE));
}

// With a window of 800x600 and a picture scaled to 1067x600, the width's excess is -267 and x
// becomes -134: 134 columns are lost on the left, 133 on the right. The height fits, so y is 0.
QPoint background_offset(QSize window, QSize scaled) noexcept
{
    return {floor_half(window.width() - scaled.width()),
            floor_half(window.height() - scaled.height())};
}

namespace {

// The result has the target's size in one direction and at least that in the other: 1920x1080 for
// a target of 800x800 becomes 1422x800.
QPixmap scaled_to_cover(const QPixmap& background, QSize target)
{
    return background.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// `scaled` must already cover `target`. What hangs over is not cut here; it falls outside the
// painter's clip or device.
void paint_scaled(QPainter& painter, const QPixmap& scaled, QSize target)
{
    // Opacity is part of the painter's state; without save and restore, whatever the caller draws
    // next would be translucent too.
    painter.save();
    painter.setOpacity(0.8);
    painter.drawPixmap(background_offset(target, scaled.size()), scaled);
    painter.restore();
}

}  // namespace

// Keeps nothing between calls, so it suits a single painting; for repeated ones the class below
// avoids the scaling.
void paint_background(QPainter& painter, const QPixmap& background, QSize target)
{
    if (background.isNull())
        return;
    paint_scaled(painter, scaled_to_cover(background, target), target);
}

// The source picture has no setter, so the size alone decides whether the scaled copy is still
// good.
ScaledBackground::ScaledBackground(QPixmap background)
    : _background(std::move(background))
{}

void ScaledBackground::paint(QPainter& painter, QSize target)
{
    if (_background.isNull())
        return;
    // The null test covers the first paint. Any change of size scales again from the original and
    // not from the last copy, so repeated resizing does not add up losses.
    if (_scaled.isNull() || target != _scaled_for) {
        _scaled = scaled_to_cover(_background, target);
        _scaled_for = target;
    }
    paint_scaled(painter, _scaled, target);
}

// The parent deletes the menu at the latest when it goes itself. A caller that makes one per click
// has to delete it sooner if they are not to pile up.
QMenu* make_context_menu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(MENU_STYLE);
    return menu;
}

// Replaces any sheet the dialog already had, so rules set on it beforehand are lost. The dialog is
// also the timer's context: if it is destroyed first, the call is dropped. Ownership stays with
// the caller.
int _exec_styled(QDialog* dlg)
{
    dlg->setStyleSheet(STYLE + GOLD_BUTTON_RULE);
    // Fires once the dialog's own event loop runs, so the native window exists by then.
    QTimer::singleShot(0, dlg, [dlg] { _style_titlebar(dlg); });
    // Blocks in a nested event loop, in which the timer above fires. Other events of the program
    // are handled meanwhile.
    return dlg->exec();
}

// An exception leaving a noexcept function ends the program, so the platform's part must deal with
// its own failures.
void _style_titlebar(QWidget* win) noexcept
{
    platform::style_titlebar(win);
}

}  // namespace qm
