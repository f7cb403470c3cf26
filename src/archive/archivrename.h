#pragma once

// Changing the description in the file names of text copies. The description is whatever
// follows the date of "{owner} ({Chatlog|Combatlog}) {YYYY-MM-DD}"; a rename replaces it as a
// whole. A rename never replaces another file and never moves a file out of its folder.

#include "archive/archivdata.h"
#include "base/osconventions.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qm {

inline constexpr QStringView RENAME_DIALOG_TITLE = u"Beschreibung ändern";

// The current description of a stem: what follows the first white-space character after the
// date; empty when there is none or the stem has no date.
QString rename_prefill(QStringView stem);

// The stem with its description replaced by `description` (already trimmed; empty removes
// it). Absent when the stem has no "{owner} ({log type}) {date}" start.
std::optional<QString> renamed_stem(QStringView stem, QStringView description);

// The tree menu's rename entry for `count` selected copies.
QString rename_menu_text(qsizetype count);

// The input dialog's label for the copies at `paths` (at least one).
QString rename_prompt_text(const QStringList& paths, const OsConventions& os);

// Renames `from` to `to` in the same folder without replacing another file. A `to` in another
// folder fails, and so does a new name that file_name_problem refuses (names Windows forbids). A
// change of letter case only goes through a temporary name, so it works on file systems that
// ignore case. Returns the failure's description, or nothing on success.
std::optional<QString> rename_without_replacing(const QString& from, const QString& to,
                                                const OsConventions& os);

// The rename through a temporary name in the same folder, for a change of letter case on a
// file system that ignores case. When the second step fails, the file gets its old name back.
std::optional<QString> rename_through_temporary(const QString& from, const QString& to);

struct RenameResult {
    // Every copy that now bears the new description, in the given order; a copy whose name
    // was already right is listed with equal paths.
    QList<RenamedCopy> renamed;
    // "{file name}: {error}", or the file name alone when it has no date to keep.
    QStringList errors;
};

// Gives each copy at `paths` the description `entered` (trimmed here). Every copy is tried;
// the failures are collected. A path given twice is renamed once. A description that
// description_problem refuses (a slash or backslash anywhere) fails for every copy.
RenameResult rename_copies(const QStringList& paths, QStringView entered, const OsConventions& os);

// The text of the "Fehler" box for the collected errors.
QString rename_error_text(const QStringList& errors);

}  // namespace qm
