/*
 * Draws a year of play history as coloured squares and shows it in a dialog that can change the
 * year, save the picture and open a day's log. One paint function serves both the widget and the
 * saved image, so the two agree. The picture holds the layout with the shown year: the year box
 * changes it through set_year(), and saving reads it back. A click goes from a point to a cell to
 * a day, whose log path is signalled to the dialog, which opens a viewer. The dialog owns the
 * history; the picture merely points to it.
 */
#include "display/playhistoryview.h"

#include "base/wholefile.h"
#include "display/logviewerdialog.h"
#include "display/theme.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// From the darkest green of an unplayed day through the theme's greens to its gold for the
// longest nights; each step lighter, so the order reads without the legend.
const QColor SHADES[HISTORY_SHADES + 1] = {QColor(0x16, 0x29, 0x1a), QColor(0x2e, 0x5a, 0x22),
                                           QColor(0x4d, 0x8a, 0x2e), QColor(0x8a, 0xb8, 0x40),
                                           QColor(0xc8, 0xa8, 0x4b)};
const QColor NAME_COLOUR(0xc8, 0xa8, 0x4b);   // the archive tree's characters
const QColor MONTH_COLOUR(0x9f, 0xc5, 0x8b);  // the section labels' green, opaque

const QString MONTHS[12] = {u"Jan"_s, u"Feb"_s, u"Mär"_s, u"Apr"_s, u"Mai"_s, u"Jun"_s,
                            u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Okt"_s, u"Nov"_s, u"Dez"_s};

const QLocale GERMAN(QLocale::German, QLocale::Germany);

}  // namespace

// The scroll area's style sheet in the dialog repeats this value as #040e06, so the two must
// change together.
const QColor HISTORY_BACKGROUND(0x04, 0x0e, 0x06);

QColor history_colour(int shade)
{
    return SHADES[qBound(0, shade, HISTORY_SHADES)];
}

void paint_play_history(QPainter& painter, const PlayHistory& history, const HistoryLayout& layout)
{
    const QSize size = layout.size();
    painter.fillRect(QRect(QPoint(0, 0), size), HISTORY_BACKGROUND);

    QFont font = painter.font();
    // Set in pixels, as the layout's row and column measures are, so the text keeps its proportion
    // to the squares.
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(MONTH_COLOUR);
    const qint64 monday = layout.first_monday();
    const QRect first_band = layout.band_rect(0);
    for (int month = 1; month <= 12; ++month) {
        // Over the week that holds the month's first day.
        const qint64 since = QDate(layout.year, month, 1).toJulianDay() - monday;
        // Just the left edge is used, so the first band serves even without rows. In 2024, 1
        // February is 31 days after the first Monday: column 4, x = 158 + 4 * 13 = 210.
        const int x = layout.cell_in_band(first_band, since).left();
        painter.drawText(QRect(x, layout.margin, 40, layout.header_height),
                         Qt::AlignLeft | Qt::AlignVCenter, MONTHS[month - 1]);
    }

    const QFontMetrics metrics(font);
    // Between 0 and 6: the places before 1 January in the first column keep the background.
    const qint64 first_day = QDate(layout.year, 1, 1).toJulianDay() - monday;
    const qint64 last_day = QDate(layout.year, 12, 31).toJulianDay() - monday;
    // The layout's row count is set apart from the history, so both bound the loop.
    for (qsizetype row = 0; row < layout.rows && row < history.rows().size(); ++row) {
        const QRect band = layout.band_rect(row);
        painter.setPen(NAME_COLOUR);
        painter.drawText(QRect(layout.margin, band.top(), layout.name_width - 8, band.height()),
                         Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(history.rows()[row].character, Qt::ElideRight,
                                            layout.name_width - 8));
        // The whole year is painted as unplayed first and the played days over it, which spares a
        // lookup per day. A log of 0 bytes still stands out, as history_shade() returns at least
        // 1.
        for (qint64 day = first_day; day <= last_day; ++day)
            painter.fillRect(layout.cell_in_band(band, day), SHADES[0]);
        const auto [begin, end] = history.days_in(row, layout.year);
        for (const HistoryDay* d = begin; d != end; ++d)
            painter.fillRect(layout.cell_in_band(band, d->julian - monday),
                             SHADES[history_shade(d->size)]);
    }
}

QImage play_history_image(const PlayHistory& history, const HistoryLayout& layout)
{
    // A new QImage has undefined pixels; the painting starts by filling the layout's whole size,
    // so none of them remain.
    QImage image(layout.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paint_play_history(painter, history, layout);
    return image;
}

QString history_cell_text(const PlayHistory& history, const HistoryCell& cell)
{
    if (cell.row < 0 || cell.row >= history.rows().size())
        return {};
    const QString head = history.rows()[cell.row].character + u'\n' +
                         GERMAN.toString(cell.day, u"dddd, dd.MM.yyyy"_s) + u'\n';
    const HistoryDay* day = history.day(cell.row, cell.day);
    if (!day)
        return head + u"kein Chat-Log"_s;
    return head + history_size_text(day->size);
}

// ---- Picture ------------------------------------------------------------------------------------

PlayHistoryPicture::PlayHistoryPicture(const PlayHistory* history, QWidget* parent)
    : QWidget(parent)
    , _history(history)
{
    setObjectName(u"history_picture"_s);
    setMouseTracking(true);
    // Set before set_year(), which fixes the widget's size from the row count.
    _layout.rows = history->rows().size();
    // The years ascend, so the last is the newest. Without logs the current year stands in, as
    // back() needs a list that is not empty.
    set_year(history->years().isEmpty() ? QDate::currentDate().year() : history->years().back());
}

void PlayHistoryPicture::set_year(int year)
{
    _layout.year = year;
    // A year may take 53 or 54 columns, so the size is fixed anew. Where it stays the same, the
    // update() below still brings the repaint.
    setFixedSize(_layout.size());
    update();
}

QString PlayHistoryPicture::text_at(QPoint pos) const
{
    const std::optional<HistoryCell> cell = _layout.cell_at(pos);
    return cell ? history_cell_text(*_history, *cell) : QString();
}

bool PlayHistoryPicture::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = text_at(help->pos());
        // Over a gap or the names, the tip of the square left before is taken down.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void PlayHistoryPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint_play_history(painter, *_history, _layout);
}

void PlayHistoryPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const std::optional<HistoryCell> cell = _layout.cell_at(event->position().toPoint());
    if (!cell)
        return;
    // A day without a log emits nothing. The dialog answers the signal with a modal viewer, so
    // this handler returns once that is closed.
    if (const HistoryDay* day = _history->day(cell->row, cell->day))
        Q_EMIT log_chosen(_history->entries()[day->entry].path);
}

// ---- Dialog -------------------------------------------------------------------------------------

PlayHistoryDialog::PlayHistoryDialog(LogEntries entries, const OsConventions& os, QWidget* parent,
                                     SaveFileChooser choose_file)
    : QDialog(parent)
    , _history(std::move(entries))
    , _os(os)
    , _choose_file(std::move(choose_file))
{
    // Calling an empty std::function would throw, so the file dialog fills in here.
    if (!_choose_file)
        _choose_file = [](QWidget* p, const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(p, title, suggested, u"PNG-Bild (*.png)"_s);
        };
    setWindowTitle(u"Spielverlauf"_s);
    setModal(false);
    resize(1000, 640);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* earlier = new QPushButton(u"◀"_s);
    auto* later = new QPushButton(u"▶"_s);
    _year = new QComboBox;
    _year->setObjectName(u"history_year"_s);
    for (const int year : _history.years())
        _year->addItem(QString::number(year), year);
    _btn_save = new QPushButton(u"Als PNG speichern…"_s);
    _btn_save->setObjectName(u"history_save"_s);
    // Push buttons in a QDialog are auto-default, so Enter in the dialog could otherwise press one
    // of these.
    for (QPushButton* button : {earlier, later, _btn_save})
        button->setAutoDefault(false);
    earlier->setFixedWidth(32);
    later->setFixedWidth(32);
    top->addWidget(earlier);
    top->addWidget(_year);
    top->addWidget(later);
    top->addSpacing(16);
    QString legend;
    // These texts repeat the limits in history_shade() and must follow them; limits[0] belongs to
    // shade 1, as shade 0 has no entry in the legend.
    const QString limits[HISTORY_SHADES] = {u"unter 8 KB"_s, u"unter 32 KB"_s, u"unter 128 KB"_s,
                                            u"ab 128 KB"_s};
    for (int shade = 1; shade <= HISTORY_SHADES; ++shade)
        legend += u"<span style=\"color:%1;\">■</span> %2&nbsp;&nbsp; "_s.arg(
            history_colour(shade).name(), limits[shade - 1]);
    auto* key = new QLabel(legend);
    key->setObjectName(u"hint"_s);
    top->addWidget(key);
    top->addStretch(1);
    top->addWidget(_btn_save);
    layout->addLayout(top);

    // The picture keeps this pointer, so the history has to stay in place while the picture is in
    // use.
    _picture = new PlayHistoryPicture(&_history);
    auto* scroll = new QScrollArea;
    scroll->setWidget(_picture);
    scroll->setStyleSheet(u"QScrollArea { background: #040e06; border: none; }"_s);
    layout->addWidget(scroll, 1);

    auto* hint = new QLabel(u"Ein Klick auf einen Tag öffnet seinen Chat-Log."_s);
    hint->setObjectName(u"hint"_s);
    layout->addWidget(hint);

    if (_history.years().isEmpty()) {
        scroll->hide();
        hint->setText(u"Keine Chat-Logs mit Datum in den gewählten Ordnern."_s);
        hint->setObjectName(u"history_empty"_s);
        for (QWidget* w : {static_cast<QWidget*>(earlier), static_cast<QWidget*>(later),
                           static_cast<QWidget*>(_year), static_cast<QWidget*>(_btn_save)})
            w->setEnabled(false);
    } else {
        // Comes before the connections, so _show_year() does not run here; the picture has already
        // chosen the same last year in its constructor.
        _year->setCurrentIndex(_year->count() - 1);
    }

    connect(_year, &QComboBox::currentIndexChanged, this, &PlayHistoryDialog::_show_year);
    connect(earlier, &QPushButton::clicked, this, [this] {
        // The arrows move the year box alone, whose change signal then reaches _show_year(). At
        // the first year nothing happens, as index -1 would clear the choice.
        if (_year->currentIndex() > 0)
            _year->setCurrentIndex(_year->currentIndex() - 1);
    });
    connect(later, &QPushButton::clicked, this, [this] {
        if (_year->currentIndex() + 1 < _year->count())
            _year->setCurrentIndex(_year->currentIndex() + 1);
    });
    connect(_btn_save, &QPushButton::clicked, this, &PlayHistoryDialog::_save_clicked);
    connect(_picture, &PlayHistoryPicture::log_chosen, this, &PlayHistoryDialog::_open_log);
}

void PlayHistoryDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

void PlayHistoryDialog::_show_year(int index)
{
    // Index -1 means that nothing is chosen; the picture then keeps its year.
    if (index >= 0)
        _picture->set_year(_year->itemData(index).toInt());
}

std::optional<QString> PlayHistoryDialog::save_png(const QString& path) const
{
    const QImage image = play_history_image(_history, _picture->history_layout());
    // Encoded in memory first, so a failure to encode leaves the target file untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it from.
    if (!image.save(&buffer, "PNG"))
        return u"Das Bild konnte nicht erzeugt werden."_s;
    return replace_whole_file(path, bytes);
}

void PlayHistoryDialog::_save_clicked()
{
    const QString suggested = u"Spielverlauf %1.png"_s.arg(_picture->history_layout().year);
    const QString path = _choose_file(this, u"Bild speichern"_s, suggested);
    if (path.isEmpty())
        return;
    // An empty optional means success, so the box appears just for a failure.
    if (const std::optional<QString> failure = save_png(path)) {
        QMessageBox box(QMessageBox::Warning, u"Fehler"_s,
                        u"Das Bild konnte nicht gespeichert werden:\n"_s + *failure,
                        QMessageBox::Ok, this);
        box.setObjectName(u"history_save_failed"_s);
        _exec_styled(&box);
    }
}

void PlayHistoryDialog::_open_log(const QString& path)
{
    // Lives on the stack: exec() blocks until the viewer is closed, and it is destroyed on return.
    LogViewerDialog viewer(path, this, _os);
    viewer.setStyleSheet(STYLE);
    viewer.exec();
}

}  // namespace qm
