#pragma once

#include "base/osconventions.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;

namespace qm {

// The row of log folders above the window: a radio button for the standard folder and one
// for each remembered folder, the name of the loaded folder, then "+", "Ordner wählen" and
// "Pfad löschen". The row keeps the remembered folders in the settings file; what choosing a
// folder does is up to its owner, who answers the signals and tells the row what it loaded.
class PathRow final : public QWidget {
    Q_OBJECT

public:
    PathRow(QString config_file, QString default_path, const OsConventions& os,
            QWidget* parent = nullptr);

    // The radio buttons; each holds its folder in the property "path".
    QButtonGroup* group() const noexcept { return _path_group; }
    // The folders of the radio buttons, the standard folder first.
    QStringList paths() const;
    // The folder of the checked button; empty when none is checked.
    QString checked_path() const;
    void uncheck_all();
    // Checks the button of `path`, or none when no button holds it: the checked button is the
    // folder that searches run over and that "Pfad löschen" forgets.
    void check_path(const QString& path);

    // Names the loaded folder `native` beside the buttons, in the label "loaded_folder"; "Kein
    // Ordner geladen" until then. Remembered folders may share a button's label, so the name
    // is the path.
    void show_loaded(const QString& native);

    // The remembered folders, as the settings file holds them.
    QStringList remembered() const;
    // Puts `path` first among the remembered folders and checks its button, unless it is the
    // standard folder or remembered already. Returns what the status should say about the
    // settings file (a failure or a backup made), empty for nothing.
    QString remember(const QString& path);
    // Forgets `path` and checks the standard folder's button; returns as remember() does.
    QString forget(const QString& path);

Q_SIGNALS:
    void path_clicked(const QString& path);
    void add_clicked();
    void browse_clicked();
    void delete_clicked();

private:
    // Adds the radio buttons and push buttons to the emptied row, none of them checked.
    void _fill(const QStringList& recent);
    // Fills the row anew and checks the button of `select_path` (the standard folder's when
    // empty).
    void _refill(const QStringList& recent, const QString& select_path = {});
    QString _save(const QStringList& recent);

    const QString _config_file;
    const QString _default_path;
    const OsConventions _os;
    QHBoxLayout* _path_row_layout = nullptr;
    QButtonGroup* _path_group = nullptr;
    // Stays through every refill of the row.
    QLabel* _loaded_label = nullptr;
};

}  // namespace qm
