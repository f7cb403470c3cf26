/*
 * Free functions that turn a window or dialog into one of its widgets. Each call searches the
 * object tree anew and hands out a pointer that the window goes on owning, so nothing is cached
 * between calls. Lookups for nested widgets go in two steps, first the search panel, left panel or
 * results pane and then the widget below it, so a name needs to be unique only within its
 * container. The radio groups come back as lists, btn_build tells two equally named buttons apart
 * by elimination, and the overloads of view and btn_export go by the static type of their
 * argument.
 */
#pragma once

// The parts of the windows as tests and benchmarks reach them: by object name, as a user would
// point at them, never through the windows' members. A part that is missing or not unique
// stops the run (see named()).

#include "app/leftpanel.h"
#include "app/mainwindow.h"
#include "app/pathrow.h"
#include "app/resultspane.h"
#include "archive/archivdialog.h"
#include "archive/charlistdialog.h"
#include "display/lineview.h"
#include "display/logviewerdialog.h"
#include "display/searchpanel.h"
#include "support/named.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeWidget>

namespace qm::test {

// ---- A search panel, of the main window or the archive --------------------------------------

inline SearchPanel* search_panel(const QWidget& window)
{
    // The search runs through all levels below the window, so the window may hold just one search
    // panel, however deeply nested. Taking a plain QWidget lets the main window and the archive
    // dialog share this and the helpers built on it.
    return named<SearchPanel>(&window, QStringLiteral("search_panel"));
}

inline QLineEdit* search_input(const QWidget& window)
{
    return named<QLineEdit>(search_panel(window), QStringLiteral("search_input"));
}

inline QPushButton* btn_reset(const QWidget& window)
{
    return named<QPushButton>(search_panel(window), QStringLiteral("reset"));
}

inline QPushButton* btn_search(const QWidget& window)
{
    // Looked up below the panel, not the window: in the archive dialog the build button is called
    // "primary" too, and a search from the dialog would find two and stop the run.
    return named<QPushButton>(search_panel(window), QStringLiteral("primary"));
}

inline QLabel* lbl_status(const QWidget& window)
{
    return named<QLabel>(search_panel(window), QStringLiteral("status"));
}

inline QLineEdit* refine_input(const QWidget& window)
{
    return named<QLineEdit>(search_panel(window), QStringLiteral("refine_input"));
}

inline QPushButton* btn_refine(const QWidget& window)
{
    return named<QPushButton>(search_panel(window), QStringLiteral("btn_refine"));
}

// The radios of the search's and of the refinement's mode: "Charakter", "Text", "Alles".
inline QList<QRadioButton*> mode_buttons(const QWidget& window)
{
    // The radios of a group share one object name, so named() would stop on them. Nothing checks
    // the count here: an empty list comes back when no radio matches.
    return search_panel(window)->findChildren<QRadioButton*>(QStringLiteral("search_mode"));
}

inline QList<QRadioButton*> refine_mode_buttons(const QWidget& window)
{
    return search_panel(window)->findChildren<QRadioButton*>(QStringLiteral("refine_mode"));
}

// ---- The main window -------------------------------------------------------------------------

inline PathRow* path_row(const MainWindow& w)
{
    return named<PathRow>(&w, QStringLiteral("path_row"));
}

inline LeftPanel* left_panel(const MainWindow& w)
{
    return named<LeftPanel>(&w, QStringLiteral("left_panel"));
}

inline QListWidget* folder_list(const MainWindow& w)
{
    return named<QListWidget>(left_panel(w), QStringLiteral("folder_list"));
}

inline QProgressBar* scan_progress(const MainWindow& w)
{
    return named<QProgressBar>(left_panel(w), QStringLiteral("scan_progress"));
}

inline QPushButton* btn_export(const MainWindow& w)
{
    // The export button of the character list dialog has this object name as well, so the lookup
    // starts at the left panel.
    return named<QPushButton>(left_panel(w), QStringLiteral("accent"));
}

inline QPushButton* btn_charlist(const MainWindow& w)
{
    return named<QPushButton>(left_panel(w), QStringLiteral("btn_charlist"));
}

inline QPushButton* btn_archiv(const MainWindow& w)
{
    return named<QPushButton>(left_panel(w), QStringLiteral("btn_archiv"));
}

inline QPushButton* spam_btn(const MainWindow& w)
{
    return named<QPushButton>(left_panel(w), QStringLiteral("spam_btn"));
}

inline ResultsPane* results_pane(const MainWindow& w)
{
    // The object name differs from the function's name; renaming one does not call for the other.
    return named<ResultsPane>(&w, QStringLiteral("right_panel"));
}

inline LineView* results_view(const MainWindow& w)
{
    return named<LineView>(results_pane(w), QStringLiteral("results_view"));
}

inline QListWidget* file_list(const MainWindow& w)
{
    return named<QListWidget>(results_pane(w), QStringLiteral("file_list"));
}

// ---- The dialogs -----------------------------------------------------------------------------

// The build button shares its look, and so its name, with the search button.
inline QPushButton* btn_build(const ArchivDialog& d)
{
    QList<QPushButton*> found = d.findChildren<QPushButton*>(QStringLiteral("primary"));
    // Removed by pointer, which leaves the build button alone in the list: two found, less one, is
    // the single button the check below asks for.
    found.removeAll(btn_search(d));
    if (found.size() != 1)
        qFatal("%d build buttons", int(found.size()));
    return found.front();
}

inline QLabel* lbl_info(const ArchivDialog& d)
{
    // Searched from the dialog itself, so a second label of this name anywhere below it, the
    // search panel included, stops the run.
    return named<QLabel>(&d, QStringLiteral("hint"));
}

inline QTreeWidget* tree(const ArchivDialog& d)
{
    return named<QTreeWidget>(&d, QStringLiteral("archiv_tree"));
}

inline LineView* view(const ArchivDialog& d)
{
    return named<LineView>(&d, QStringLiteral("archiv_view"));
}

inline LineView* view(const LogViewerDialog& d)
{
    return named<LineView>(&d, QStringLiteral("log_view"));
}

inline QLabel* lbl_title(const CharacterListDialog& d)
{
    return named<QLabel>(&d, QStringLiteral("charlist_title"));
}

inline QTextEdit* view(const CharacterListDialog& d)
{
    // A QTextEdit here, where the other two view overloads give a LineView.
    return named<QTextEdit>(&d, QStringLiteral("charlist_view"));
}

inline QPushButton* btn_export(const CharacterListDialog& d)
{
    return named<QPushButton>(&d, QStringLiteral("accent"));
}

inline QPushButton* btn_close(const CharacterListDialog& d)
{
    return named<QPushButton>(&d, QStringLiteral("btn_close"));
}

}  // namespace qm::test
