/*
 * Builds a row of radio buttons, the standard folder first and the remembered ones after it,
 * followed by a label for the loaded folder and three push buttons. Clicks leave as signals and
 * the row loads nothing itself; its owner reports back through show_loaded, remember, forget and
 * check_path. The remembered list is read from the settings file afresh for each change, saved
 * there, and the row is then rebuilt from it.
 */
#include "app/pathrow.h"

#include "app/config.h"
#include "display/widgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

QPushButton* row_button(const QString& text, const QString& tooltip)
{
    auto* button = new QPushButton(text);
    button->setFixedHeight(26);
    button->setToolTip(tooltip);
    return button;
}

}  // namespace

PathRow::PathRow(QString config_file, QString default_path, const OsConventions& os,
                 QWidget* parent)
    : QWidget(parent)
    , _config_file(std::move(config_file))
    , _default_path(std::move(default_path))
    , _os(os)
{
    _path_row_layout = new QHBoxLayout(this);
    _path_row_layout->setContentsMargins(0, 0, 0, 0);
    _loaded_label = new QLabel(u"Kein Ordner geladen"_s);
    _loaded_label->setObjectName(u"loaded_folder"_s);
    // It takes the room between the radio buttons and the push buttons, and is cut rather than
    // widen the window.
    _loaded_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _loaded_label->setContentsMargins(12, 0, 0, 0);
    // The loaded label must exist by now, since _fill places it in the layout.
    _fill(remembered());
    // The first remembered folder's button is the checked one whenever there is one.
    const QList<QAbstractButton*> buttons = _path_group->buttons();
    // setChecked does not emit buttonClicked, so this selection loads nothing. With two remembered
    // folders there are three buttons and index 1 is checked; with none, index 0, the standard
    // folder.
    buttons.value(buttons.size() > 1 ? 1 : 0)->setChecked(true);
}

QStringList PathRow::paths() const
{
    QStringList out;
    for (const QAbstractButton* button : _path_group->buttons())
        out.append(button->property("path").toString());
    return out;
}

// Empty when no button is checked, as after uncheck_all.
QString PathRow::checked_path() const
{
    const QAbstractButton* checked = _path_group->checkedButton();
    return checked ? checked->property("path").toString() : QString();
}

void PathRow::uncheck_all()
{
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
    // loop and restored afterwards.
    _path_group->setExclusive(false);
    for (QAbstractButton* button : _path_group->buttons())
        button->setChecked(false);
    _path_group->setExclusive(true);
}

// A path without a button leaves none checked, so the selection of an earlier folder does not
// linger.
void PathRow::check_path(const QString& path)
{
    for (QAbstractButton* button : _path_group->buttons()) {
        if (button->property("path").toString() == path) {
            button->setChecked(true);
            return;
        }
    }
    uncheck_all();
}

void PathRow::show_loaded(const QString& native)
{
    _loaded_label->setText(u"Geladen: "_s + elide_middle(native, PATH_LABEL_CHARS));
    _loaded_label->setToolTip(path_tooltip(native));
}

QStringList PathRow::remembered() const
{
    return recent_paths(load_config(_config_file));
}

// The standard folder and a path already in the list change neither file nor row, and the returned
// status is empty.
QString PathRow::remember(const QString& path)
{
    if (path == _default_path)
        return {};
    QStringList recent = remembered();
    if (recent.contains(path))
        return {};
    // The newest path goes in front, so once the list is full the cut below drops the entry at its
    // end.
    recent.prepend(path);
    recent = recent.first(std::min<qsizetype>(recent.size(), MAX_RECENT));
    const QString status = _save(recent);
    _refill(recent, path);
    return status;
}

QString PathRow::forget(const QString& path)
{
    QStringList recent = remembered();
    // A path that is not in the list skips the write, yet the row is still rebuilt with the
    // standard folder checked.
    const QString status = recent.removeOne(path) ? _save(recent) : QString();
    _refill(recent);
    return status;
}

QString PathRow::_save(const QStringList& recent)
{
    return config_save_status(save_config(_config_file, recent, _os), _os);
}

void PathRow::_fill(const QStringList& recent)
{
    _path_group = new QButtonGroup(this);
    _path_group->setExclusive(true);

    const auto add_radio = [this](const QString& label, const QString& path) {
        // A remembered path may be of any length; the button keeps to a label's size.
        auto* radio = new QRadioButton(elide_middle(label, PATH_LABEL_CHARS));
        radio->setToolTip(path_tooltip(path));
        // The label may be shortened, so the property holds the whole path for lookups and
        // signals.
        radio->setProperty("path", path);
        _path_group->addButton(radio);
        _path_row_layout->addWidget(radio);
    };
    add_radio(u"NWN2 Standard"_s, _default_path);
    for (const QString& path : recent.first(std::min<qsizetype>(recent.size(), MAX_RECENT)))
        add_radio(path_label(path, _os), path);
    connect(_path_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        Q_EMIT path_clicked(button->property("path").toString());
    });

    _path_row_layout->addWidget(_loaded_label, 1);
    _path_row_layout->addStretch();
    // The buttons' object names let tests find them whatever their texts.
    auto* btn_add = new QPushButton(u"+"_s);
    btn_add->setObjectName(u"path_add"_s);
    btn_add->setFixedSize(32, 26);
    btn_add->setToolTip(u"Neuen Pfad hinzufügen"_s);
    connect(btn_add, &QPushButton::clicked, this, &PathRow::add_clicked);
    _path_row_layout->addWidget(btn_add);

    auto* btn_browse =
        row_button(u"📁  Ordner wählen"_s, u"Anderen Ordner wählen (ohne Speichern)"_s);
    btn_browse->setObjectName(u"path_browse"_s);
    connect(btn_browse, &QPushButton::clicked, this, &PathRow::browse_clicked);
    _path_row_layout->addWidget(btn_browse);

    auto* btn_delete =
        row_button(u"🗑  Pfad löschen"_s, u"Ausgewählten Pfad aus der Liste entfernen"_s);
    btn_delete->setObjectName(u"path_delete"_s);
    connect(btn_delete, &QPushButton::clicked, this, &PathRow::delete_clicked);
    _path_row_layout->addWidget(btn_delete);
}

void PathRow::_refill(const QStringList& recent, const QString& select_path)
{
    // This may run inside a click handler of one of the row's own buttons, so the old widgets
    // and their group go only once control is back in the event loop.
    while (QLayoutItem* item = _path_row_layout->takeAt(0)) {
        // The loaded label outlives the rebuild because _fill adds it again. The other widgets are
        // hidden at once, as deleteLater keeps them alive until the event loop runs.
        if (QWidget* widget = item->widget(); widget && widget != _loaded_label) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // _fill overwrites the pointer, so the old group has to be scheduled for deletion before that
    // call.
    _path_group->deleteLater();

    _fill(recent);

    const QString target = select_path.isEmpty() ? _default_path : select_path;
    for (QAbstractButton* button : _path_group->buttons()) {
        if (button->property("path").toString() == target) {
            button->setChecked(true);
            break;
        }
    }
}

}  // namespace qm
