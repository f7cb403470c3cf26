#pragma once

// The play history as a picture: one year's calendar of days per character, each day's square
// in a shade of the theme by the size of that day's chat logs. Hovering a square names the
// character, the day and the size; a click opens the day's log in the log viewer.

#include "base/osconventions.h"
#include "display/playhistory.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPainter;
class QPushButton;

namespace qm {

// The colour of a day's square: shade 0 for a day without a log, then 1 to HISTORY_SHADES.
QColor history_colour(int shade);
// The picture's background, the dialogs' own dark green.
extern const QColor HISTORY_BACKGROUND;

// Paints one year of `history` as `layout` places it, background included.
void paint_play_history(QPainter& painter, const PlayHistory& history, const HistoryLayout& layout);
// The same into an image of the layout's size.
QImage play_history_image(const PlayHistory& history, const HistoryLayout& layout);

// What hovering `cell` tells: the character, the day and the size of its logs, or that it has
// none.
QString history_cell_text(const PlayHistory& history, const HistoryCell& cell);

// The picture of one year, as large as its layout asks.
class PlayHistoryPicture final : public QWidget {
    Q_OBJECT

public:
    explicit PlayHistoryPicture(const PlayHistory* history, QWidget* parent = nullptr);

    void set_year(int year);
    const HistoryLayout& history_layout() const noexcept { return _layout; }
    // The hover text at `pos`; empty where no square is.
    QString text_at(QPoint pos) const;
    QSize sizeHint() const override { return _layout.size(); }

Q_SIGNALS:
    // A square with a log was clicked: the path of that day's (first) chat log.
    void log_chosen(const QString& path);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const PlayHistory* _history;
    HistoryLayout _layout;
};

// Asks where to save a file: returns the path, or an empty text when the user cancels.
using SaveFileChooser =
    std::function<QString(QWidget* parent, const QString& title, const QString& suggested)>;

// The play history of the given chat logs, a year at a time. Modeless: the main window stays
// usable beside it. Tests find its parts by object name: "history_picture", "history_year"
// (the year's choice), "history_save" and "history_empty" (the note shown without logs).
class PlayHistoryDialog final : public QDialog {
    Q_OBJECT

public:
    // `choose_file` asks for the PNG's path; by default a file dialog.
    PlayHistoryDialog(LogEntries entries, const OsConventions& os, QWidget* parent = nullptr,
                      SaveFileChooser choose_file = {});

    const PlayHistory& history() const noexcept { return _history; }
    // Writes the shown year's picture as PNG to `path`, whole or not at all. Returns the
    // failure's message, if any.
    std::optional<QString> save_png(const QString& path) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _show_year(int index);
    void _save_clicked();
    void _open_log(const QString& path);

    PlayHistory _history;
    OsConventions _os;
    SaveFileChooser _choose_file;
    PlayHistoryPicture* _picture = nullptr;
    QComboBox* _year = nullptr;
    QPushButton* _btn_save = nullptr;
};

}  // namespace qm
