#include "app/mainwindow.h"
#include "app/pathrow.h"
#include "display/theme.h"
#include "support/appfixture.h"
#include "support/contrast.h"
#include "support/modal.h"
#include "support/searchpanel.h"
#include "support/windowparts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qm::test;
using namespace qm;

namespace {

// Runs `check` on the modal widget as soon as one is up.
void when_modal(QObject* context, std::function<void(QWidget*)> check)
{
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, check = std::move(check)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        check(modal);
    });
    timer->start();
}

QStringList style_warnings;

void collect_style_warnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(u"stylesheet"_s, Qt::CaseInsensitive) ||
        message.contains(u"style sheet"_s, Qt::CaseInsensitive))
        style_warnings.append(message);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Three bands of 11, 10 and 10 pixels (red, green, blue) along one axis, 10 pixels across.
QPixmap banded_picture(Qt::Orientation along)
{
    const bool horizontal = along == Qt::Horizontal;
    QImage image(horizontal ? QSize(31, 10) : QSize(10, 31), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int i = horizontal ? x : y;
            image.setPixel(x, y,
                           i <= 10   ? qRgb(255, 0, 0)
                           : i <= 20 ? qRgb(0, 255, 0)
                                     : qRgb(0, 0, 255));
        }
    }
    return QPixmap::fromImage(image);
}

const QColor GOLD(0xc8, 0xa8, 0x4b);

// How `widget` shows its text: the colour of the role it paints text with, over the ground most
// of its painted area has, taken from what its window paints. Empty for a widget that shows no
// text of its own.
struct Legibility {
    QString what;
    double ratio = 0;
};

std::optional<Legibility> legibility(QWidget* widget)
{
    QWidget* painted = widget;
    QPalette::ColorRole role = QPalette::Text;
    if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        painted = header->viewport();
        role = QPalette::ButtonText;
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        painted = view->viewport();
    } else if (qobject_cast<QComboBox*>(widget)) {
        role = QPalette::ButtonText;
    } else if (qobject_cast<QLabel*>(widget)) {
        role = QPalette::WindowText;
    } else if (!qobject_cast<QLineEdit*>(widget)) {
        return std::nullopt;
    }
    QWidget* top = painted->window();
    const QImage image = top->grab().toImage();
    const QColor ground =
        test::most_common_colour(image, QRect(painted->mapTo(top, QPoint(0, 0)), painted->size()));
    const QPalette palette = widget->palette();
    // A short list, such as an open drop-down of one entry, is mostly its selected item.
    if (role == QPalette::Text && ground == palette.color(QPalette::Active, QPalette::Highlight))
        role = QPalette::HighlightedText;
    const QColor text = palette.color(QPalette::Active, role);
    const QString name =
        QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    return Legibility{name + u": "_s + text.name(QColor::HexArgb) + u" on "_s + ground.name(),
                      test::contrast_ratio(test::painted_over(text, ground), ground)};
}

// The legibility of the widgets shown and enabled, gathered: what was measured, and what reads
// too poorly, with its ratio.
struct Readings {
    QStringList measured;
    QStringList unreadable;

    void measure(QWidget* widget)
    {
        if (!widget->isVisible() || !widget->isEnabled())
            return;
        const std::optional<Legibility> l = legibility(widget);
        if (!l)
            return;
        measured.append(l->what);
        if (l->ratio < test::READABLE_CONTRAST)
            unreadable.append(l->what + u" = "_s + QString::number(l->ratio));
    }
};

// The colours of the text in the blocks of `doc` that hold `marker`; text without a colour of
// its own takes `plain`.
QList<QColor> colours_of_blocks(const QTextDocument* doc, const QString& marker,
                                const QColor& plain)
{
    QList<QColor> out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(marker))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text().trimmed().isEmpty())
                continue;
            const QBrush brush = fragment.charFormat().foreground();
            out.append(brush.style() == Qt::NoBrush ? plain : brush.color());
        }
    }
    return out;
}

// The lightest and the darkest pixel of `area` in `image`: the grounds a text is hardest and
// easiest to read on, whichever way it differs from them.
std::pair<QColor, QColor> extreme_grounds(const QImage& image, const QRect& area)
{
    QColor lightest;
    QColor darkest;
    double most = -1;
    double least = 2;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const double l = test::relative_luminance(c);
            if (l > most) {
                most = l;
                lightest = c;
            }
            if (l < least) {
                least = l;
                darkest = c;
            }
        }
    }
    return {lightest, darkest};
}

}  // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void named_rules_reach_widgets();
    void rules_reach_widgets_data();
    void rules_reach_widgets();
    void style_sheets_parse_data();
    void style_sheets_parse();
    void menu_style_text();
    void background_offset_data();
    void background_offset();
    void built_in_pictures();
    void undecodable_pictures_data();
    void undecodable_pictures();
    void exec_styled_data();
    void exec_styled();
    void export_dialog_rules_colour_buttons();
    void context_menu_style();
    void paint_background_cuts_odd_excess_data();
    void paint_background_cuts_odd_excess();
    void paint_background_covers_target();
    void scaled_background_follows_size();
    void day_choice_readable();
    void folder_dialogs_readable_data();
    void folder_dialogs_readable();
    void results_texts_readable_data();
    void results_texts_readable();
};

// A rule for an object name styles nothing once the widget is renamed, and Qt says nothing: every
// "Class#name" of the sheet must find its widget in the main window.
void TestTheme::named_rules_reach_widgets()
{
    Fixture fx;
    const MainWindow w(fx.env());
    QStringList missing;
    const QRegularExpression named_rule(u"([A-Za-z]+)#([A-Za-z_]+)"_s);
    for (const QRegularExpressionMatch& m : named_rule.globalMatch(STYLE)) {
        const QString cls = m.captured(1);
        const QString name = m.captured(2);
        const QList<QWidget*> widgets = w.findChildren<QWidget*>(name);
        const bool found = std::any_of(widgets.begin(), widgets.end(), [&](const QWidget* widget) {
            return widget->inherits(qPrintable(cls));
        });
        if (!found)
            missing.append(m.captured(0));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
}

enum class Part {
    CharlistButton,
    RefineButton,
    SearchButton,
    ExportButton,
    Status,
    SearchField,
    Results
};

void TestTheme::rules_reach_widgets_data()
{
    QTest::addColumn<Part>("part");
    QTest::addColumn<QPalette::ColorGroup>("group");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");
    const auto active = QPalette::Active;
    const auto text = QPalette::WindowText;
    QTest::newRow("plain button") << Part::CharlistButton << active << QPalette::ButtonText
                                  << QColor(0xb8, 0xd4, 0xa8);
    QTest::newRow("disabled button dimmed") << Part::RefineButton << QPalette::Disabled
                                            << QPalette::ButtonText << QColor(100, 140, 80, 100);
    QTest::newRow("search button by its name")
        << Part::SearchButton << active << QPalette::ButtonText << QColor(0xa8, 0xe8, 0x70);
    QTest::newRow("export button gold by its name")
        << Part::ExportButton << active << QPalette::ButtonText << GOLD;
    QTest::newRow("status line by its name")
        << Part::Status << active << text << QColor(0x8a, 0xb8, 0x40);
    QTest::newRow("search field") << Part::SearchField << active << QPalette::Text
                                  << QColor(0xd4, 0xe8, 0xcc);
    QTest::newRow("results view's selection")
        << Part::Results << active << QPalette::Highlight << QColor(30, 80, 20, 200);
}

// What the sheet gives a handful of the main window's widgets, as Qt hands it to them when they
// are shown: a rule that lost its widget, or lost to a rule meant to give way, shows here.
void TestTheme::rules_reach_widgets()
{
    QFETCH(Part, part);
    QFETCH(QPalette::ColorGroup, group);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);
    Fixture fx;
    MainWindow w(fx.env());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* widget = nullptr;
    switch (part) {
    case Part::CharlistButton:
        widget = btn_charlist(w);
        break;
    case Part::RefineButton:
        widget = btn_refine(w);
        break;
    case Part::SearchButton:
        widget = btn_search(w);
        break;
    case Part::ExportButton:
        widget = btn_export(w);
        break;
    case Part::Status:
        widget = lbl_status(w);
        break;
    case Part::SearchField:
        widget = search_input(w);
        break;
    case Part::Results:
        widget = results_view(w);
        break;
    }
    QCOMPARE(widget->palette().color(group, role), colour);
    if (part == Part::SearchButton)
        QVERIFY(widget->font().bold());
}

void TestTheme::style_sheets_parse_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("STYLE") << STYLE;
    QTest::newRow("menu") << MENU_STYLE;
    QTest::newRow("STYLE and gold buttons") << STYLE + GOLD_BUTTON_RULE;
    QTest::newRow("STYLE and export dialog") << STYLE + EXPORT_DIALOG_RULES;
}

// Qt drops a sheet it cannot parse with no more than a warning; catch that here.
void TestTheme::style_sheets_parse()
{
    QFETCH(QString, sheet);
    for (const QChar c : sheet)
        QVERIFY2(c.unicode() < 0x80, "style sheets are plain ASCII");

    style_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect_style_warnings);
    QDialog dialog;
    auto* button = new QPushButton(u"OK"_s, &dialog);
    dialog.setStyleSheet(sheet);
    dialog.ensurePolished();
    button->ensurePolished();
    qInstallMessageHandler(previous);
    QVERIFY2(style_warnings.isEmpty(), qPrintable(style_warnings.join(u'\n')));
}

void TestTheme::menu_style_text()
{
    QCOMPARE(MENU_STYLE, u"QMenu { background:#0d2010; border:1px solid #3a6a30; color:#c8a84b; }\n"
                         u"QMenu::item:selected { background:#1a3a18; color:#ffe066; }\n"_s);
}

void TestTheme::background_offset_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("exact fit") << QSize(1620, 1080) << QSize(1620, 1080) << QPoint(0, 0);
    QTest::newRow("wide, even excess") << QSize(1200, 500) << QSize(1200, 800) << QPoint(0, -150);
    QTest::newRow("wide, odd excess cut at the top")
        << QSize(1000, 400) << QSize(1000, 667) << QPoint(0, -134);
    QTest::newRow("narrow, even excess") << QSize(600, 800) << QSize(1200, 800) << QPoint(-300, 0);
    QTest::newRow("narrow, odd excess cut at the left")
        << QSize(100, 99) << QSize(133, 99) << QPoint(-17, 0);
    QTest::newRow("one pixel excess") << QSize(300, 200) << QSize(301, 200) << QPoint(-1, 0);
}

void TestTheme::background_offset()
{
    QFETCH(QSize, window);
    QFETCH(QSize, scaled);
    QFETCH(QPoint, expected);
    QCOMPARE(qm::background_offset(window, scaled), expected);
}

void TestTheme::built_in_pictures()
{
    const QIcon icon = load_icon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    const QImage icon_image = icon.pixmap(QSize(256, 256)).toImage();
    QCOMPARE(icon_image.size(), QSize(256, 256));
    QVERIFY(icon_image.hasAlphaChannel());

    const QPixmap background = load_background();
    QVERIFY(!background.isNull());
    QCOMPARE(background.size(), QSize(1620, 1080));
    QVERIFY(!background.hasAlphaChannel());
}

void TestTheme::undecodable_pictures_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("decodes");
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(200, 20, 20, 128));
    const QByteArray png = encoded(image, "PNG");
    QTest::newRow("png") << png << true;
    QTest::newRow("jpeg") << encoded(image.convertToFormat(QImage::Format_RGB32), "JPG") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not a picture") << QByteArray("quillmoor, not a picture") << false;
    QTest::newRow("png header only") << png.left(16) << false;
}

void TestTheme::undecodable_pictures()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, decodes);
    QCOMPARE(!decode_icon(data).isNull(), decodes);
    const QPixmap background = decode_background(data);
    QCOMPARE(!background.isNull(), decodes);
    if (decodes)
        QCOMPARE(background.size(), QSize(40, 30));
}

void TestTheme::exec_styled_data()
{
    QTest::addColumn<bool>("message_box");
    QTest::addColumn<int>("expected");
    QTest::newRow("dialog accepted") << false << int(QDialog::Accepted);
    QTest::newRow("dialog rejected") << false << int(QDialog::Rejected);
    QTest::newRow("message box, second button") << true << int(QMessageBox::No);
}

void TestTheme::exec_styled()
{
    QFETCH(bool, message_box);
    QFETCH(int, expected);

    QMessageBox box(QMessageBox::Information, u"Export"_s, u"Fertig."_s,
                    QMessageBox::Yes | QMessageBox::No);
    QDialog plain;
    QDialog* dialog = message_box ? static_cast<QDialog*>(&box) : &plain;

    QString sheet_while_shown;
    QList<QColor> button_colours;
    when_modal(this, [&](QWidget* modal) {
        sheet_while_shown = modal->styleSheet();
        if (message_box) {
            for (QAbstractButton* button : box.buttons())
                button_colours.append(button->palette().color(QPalette::ButtonText));
            box.button(QMessageBox::No)->click();
        } else if (expected == QDialog::Accepted) {
            plain.accept();
        } else {
            plain.reject();
        }
    });
    const int result = _exec_styled(dialog);

    QCOMPARE(result, expected);
    QCOMPARE(sheet_while_shown, STYLE + GOLD_BUTTON_RULE);
    QCOMPARE(dialog->styleSheet(), STYLE + GOLD_BUTTON_RULE);
    // The gold rule comes last and so wins over the theme's own button colour.
    for (const QColor& colour : std::as_const(button_colours))
        QCOMPARE(colour, GOLD);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestTheme::export_dialog_rules_colour_buttons()
{
    QInputDialog dialog;
    dialog.setStyleSheet(STYLE + EXPORT_DIALOG_RULES);
    dialog.show();
    auto* box = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(box);
    QPushButton* ok = nullptr;
    QPushButton* other = nullptr;
    for (QAbstractButton* b : box->buttons()) {
        auto* push = qobject_cast<QPushButton*>(b);
        QVERIFY(push);
        (push->text() == u"OK"_s ? ok : other) = push;
    }
    QVERIFY(ok);
    QVERIFY(other);
    QCOMPARE(ok->palette().color(QPalette::ButtonText), GOLD);
    QCOMPARE(other->palette().color(QPalette::ButtonText), GOLD);
    // Only "OK" gets the gold border; the other button keeps the theme's green one.
    const auto left_border = [](QPushButton* b) {
        const QImage image = b->grab().toImage();
        return QColor(image.pixel(0, image.height() / 2));
    };
    QCOMPARE(left_border(ok), GOLD);
    QVERIFY(left_border(other) != GOLD);
}

void TestTheme::context_menu_style()
{
    QWidget owner;
    QMenu* menu = make_context_menu(&owner);
    QCOMPARE(menu->parent(), &owner);
    QCOMPARE(menu->styleSheet(), MENU_STYLE);
    menu->ensurePolished();
    QCOMPARE(menu->palette().color(QPalette::WindowText), GOLD);
}

void TestTheme::paint_background_cuts_odd_excess_data()
{
    QTest::addColumn<Qt::Orientation>("along");
    QTest::newRow("wide window: cut at left and right") << Qt::Horizontal;
    QTest::newRow("tall window: cut at top and bottom") << Qt::Vertical;
}

// The picture is 21 pixels too long; the middle band is exactly what must stay visible, so a
// half rounded toward zero would let the first band show at the top or left edge.
void TestTheme::paint_background_cuts_odd_excess()
{
    QFETCH(Qt::Orientation, along);
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        paint_background(painter, banded_picture(along), target.size());
    }
    const QImage result = target.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const QRgb px = result.pixel(x, y);
            if (qRed(px) != 0 || qBlue(px) != 0 || qGreen(px) < 250 || qAbs(qAlpha(px) - 204) > 1)
                QFAIL(qPrintable(
                    u"pixel %1,%2 is #%3"_s.arg(x).arg(y).arg(uint(px), 8, 16, QChar(u'0'))));
        }
    }
}

void TestTheme::paint_background_covers_target()
{
    QImage target(400, 150, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    const QImage blank = target.copy();
    {
        QPainter painter(&target);
        paint_background(painter, QPixmap(), target.size());
    }
    QCOMPARE(target, blank);

    {
        QPainter painter(&target);
        paint_background(painter, load_background(), target.size());
    }
    for (const QPoint p :
         {QPoint(0, 0), QPoint(399, 0), QPoint(0, 149), QPoint(399, 149), QPoint(200, 75)})
        QVERIFY2(qAbs(qAlpha(target.pixel(p)) - 204) <= 1,
                 qPrintable(u"alpha at %1,%2"_s.arg(p.x()).arg(p.y())));
}

// The window keeps the scaled picture between paints; after every change of size it must paint
// exactly what a fresh scaling paints, also when it comes back to a size it had before.
void TestTheme::scaled_background_follows_size()
{
    ScaledBackground kept(load_background());
    QVERIFY(!kept.isNull());
    for (const QSize size : {QSize(400, 150), QSize(120, 300), QSize(120, 300), QSize(400, 150)}) {
        QImage cached(size, QImage::Format_ARGB32_Premultiplied);
        cached.fill(Qt::transparent);
        QImage fresh = cached.copy();
        {
            QPainter painter(&cached);
            kept.paint(painter, size);
        }
        {
            QPainter painter(&fresh);
            paint_background(painter, load_background(), size);
        }
        QCOMPARE(cached, fresh);
    }
    QImage untouched(10, 10, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(Qt::transparent);
    const QImage blank = untouched.copy();
    {
        QPainter painter(&untouched);
        ScaledBackground none;
        QVERIFY(none.isNull());
        none.paint(painter, untouched.size());
    }
    QCOMPARE(untouched, blank);
}

// The choice of days beside the search, its open list, the two date fields of "Zeitraum…" and
// their calendar each show their text readably; the fields are there for "Zeitraum…" only.
void TestTheme::day_choice_readable()
{
    Fixture fx;
    MainWindow w(fx.env());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SearchPanel* panel = search_panel(w);
    auto* from = test::named<QDateEdit>(panel, u"day_from"_s);
    auto* to = test::named<QDateEdit>(panel, u"day_to"_s);
    QVERIFY(!from->isVisible() && !to->isVisible());
    test::choose_days(panel, u"Zeitraum…"_s);
    QVERIFY(from->isVisible() && to->isVisible());

    Readings r;
    auto* box = test::named<QComboBox>(panel, u"day_span"_s);
    r.measure(box);
    box->showPopup();
    r.measure(box->view());
    box->hidePopup();
    for (QDateEdit* edit : {from, to})
        for (QLineEdit* field : edit->findChildren<QLineEdit*>())
            r.measure(field);
    QWidget* calendar = from->calendarWidget()->window();
    calendar->show();
    QVERIFY(QTest::qWaitForWindowExposed(calendar));
    for (QAbstractItemView* days : from->calendarWidget()->findChildren<QAbstractItemView*>())
        r.measure(days);
    calendar->hide();
    // The box, its list, both fields and the calendar's days.
    QVERIFY2(r.measured.size() >= 5, qPrintable(r.measured.join(u'\n')));
    QVERIFY2(r.unreadable.isEmpty(), qPrintable(r.unreadable.join(u'\n')));
}

void TestTheme::folder_dialogs_readable_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("+") << u"path_add"_s;
    QTest::newRow("Ordner wählen") << u"path_browse"_s;
}

// Where the platform offers no folder dialog of its own, "+" and "Ordner wählen" open Qt's,
// which takes the main window's style sheet: each of its views, headers, boxes, fields and
// labels, drop-down lists open, must show its text readably on the ground it paints.
void TestTheme::folder_dialogs_readable()
{
    QFETCH(QString, button);
    Fixture fx;
    AppEnvironment env = fx.env();
    env.choose_folder = AppEnvironment::from_system().choose_folder;
    MainWindow w(env);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    Readings r;
    test::on_modal([](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; },
                   [&r](QWidget* dialog) {
                       for (QWidget* child : dialog->findChildren<QWidget*>())
                           r.measure(child);
                       for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                           if (!box->isVisible() || !box->isEnabled())
                               continue;
                           box->showPopup();
                           r.measure(box->view());
                           box->hidePopup();
                       }
                       static_cast<QDialog*>(dialog)->reject();
                   });
    path_row(w)->findChild<QPushButton*>(button)->click();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The folder list, its header and the places beside it at least.
    QVERIFY2(r.measured.size() >= 3, qPrintable(r.measured.join(u'\n')));
    QVERIFY2(r.unreadable.isEmpty(), qPrintable(r.unreadable.join(u'\n')));
}

void TestTheme::results_texts_readable_data()
{
    QTest::addColumn<QString>("term");  // searched for first; none: the view at the start
    QTest::addColumn<bool>("reset");    // "X" pressed after
    QTest::addColumn<QString>("marker");

    QTest::newRow("hint at the start") << QString() << false << u"Suchbegriff eingeben"_s;
    QTest::newRow("context lines") << u"Aldric"_s << false << u"gesagt"_s;
    QTest::newRow("no hits") << u"Niemand"_s << false << u"Keine Treffer."_s;
    QTest::newRow("after a reset") << u"Aldric"_s << true << u"Neue Suche starten."_s;
}

// The results view's texts stand over the window's picture, behind the view's veil. Each must
// read well on every ground the view shows, the lightest patch of the picture included.
void TestTheme::results_texts_readable()
{
    QFETCH(QString, term);
    QFETCH(bool, reset);
    QFETCH(QString, marker);
    Fixture fx;
    test::write_log(fx.standard() + u"/Aldric/Aldric (Chatlog) 2024-01-01.log"_s,
                    {u"[20:00] [b] Bera: [Talk] Vorher gesagt"_s,
                     u"[20:01] [a] Aldric: [Talk] Hier bin ich"_s,
                     u"[20:02] [b] Bera: [Talk] Nachher gesagt"_s});
    MainWindow w(fx.env());
    w.load_path(fx.standard());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The grounds, with nothing written on them.
    const QString start = results_view(w)->html_for_tests();
    results_view(w)->set_html(QString());
    const QWidget* viewport = results_view(w)->viewport();
    const auto [lightest, darkest] = extreme_grounds(
        w.grab().toImage(), QRect(viewport->mapTo(&w, QPoint(0, 0)), viewport->size()));
    results_view(w)->set_html(start);

    if (!term.isEmpty()) {
        QSignalSpy settled(&w, &MainWindow::settled);
        search_input(w)->setText(term);
        btn_search(w)->click();
        QVERIFY(settled.wait(10000));
    }
    if (reset)
        search_panel(w)->findChild<QPushButton*>(u"reset"_s)->click();

    QTextDocument shown;
    shown.setHtml(results_view(w)->html_for_tests());
    const QList<QColor> colours =
        colours_of_blocks(&shown, marker, results_view(w)->palette().color(QPalette::Text));
    QVERIFY2(!colours.isEmpty(), qPrintable(results_view(w)->plain_text_for_tests()));
    for (const QColor& text : colours) {
        for (const QColor& ground : {lightest, darkest}) {
            const double ratio = test::contrast_ratio(test::painted_over(text, ground), ground);
            QVERIFY2(ratio >= test::READABLE_CONTRAST,
                     qPrintable(text.name(QColor::HexArgb) + u" on "_s + ground.name() + u": "_s +
                                QString::number(ratio)));
        }
    }
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
