#pragma once

// Writing the program's own files: whole or not at all, with failures returned as German texts
// the user can read, never thrown and never fatal.

#include "base/osconventions.h"
#include "base/wholefile.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace qm {

// Why `name` cannot be the name of a file or folder under the rules of `os`, or empty when it
// can. A name never reaches into another folder: a slash is refused, and under Windows rules
// a backslash too (elsewhere a backslash is an ordinary character that names on disk may
// hold). NUL is refused, and a name longer than the 255 bytes (Windows: UTF-16 units) that
// common file systems allow. Windows rules also refuse <>:"|?*, control characters, a
// trailing dot or space and the reserved device names (CON, NUL, COM1, ...).
std::optional<QString> file_name_problem(QStringView name, const OsConventions& os);

// Why a description the user typed cannot become part of a file name: a slash or a backslash
// on every system (the same text must stay one name wherever it is used), then the characters
// file_name_problem refuses under the rules of `os`. None when it can.
std::optional<QString> description_problem(QStringView description, const OsConventions& os);

// `dir` and `name` joined with "/", which every platform's file functions accept.
QString join_io_path(QStringView dir, QStringView name);

// A path built by join_io_path, as the user should see it: with the separators of `os`.
QString display_path(const QString& io_path, const OsConventions& os);

// Creates the folder `io_path` with every missing parent; an existing folder is fine. Returns
// the reason when it is not a folder afterwards.
std::optional<QString> make_folder(const QString& io_path, const OsConventions& os);

// make_folder with the step that makes one missing level given: `make_level(path)` makes the
// folder `path` in its existing parent and says whether it did. The tests put another worker's
// folder (or a file) in the way of each step with it.
std::optional<QString> make_folder(const QString& io_path, const OsConventions& os,
                                   const std::function<bool(const QString&)>& make_level);

// replace_whole_file (base/wholefile.h) with the failure as a German text naming the file:
// the target holds either its old bytes or all of `bytes`, and a link at its name is replaced,
// never written through.
std::optional<QString> write_whole_file(const QString& io_path, QByteArrayView bytes,
                                        const OsConventions& os);

// replace_whole_files, the same way: all files are written, or none is changed.
std::optional<QString> write_whole_files(const QList<WholeFile>& files, const OsConventions& os,
                                         WaitForDisk wait = WaitForDisk::Yes);

}  // namespace qm
