#pragma once

// Writing the program's own files: whole or not at all, with failures returned as German texts
// the user can read, never thrown and never fatal.

#include "app/osconventions.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace qm {

// Why `name` cannot be the name of a file or folder under the rules of `os`, or empty when it
// can. A slash or a backslash is refused on every system, so a name never reaches into
// another folder; so is NUL. Windows rules also refuse <>:"|?*, control characters, a trailing
// dot or space and the reserved device names (CON, NUL, COM1, ...).
QString file_name_problem(QStringView name, const OsConventions& os);

// `dir` and `name` joined with "/", which every platform's file functions accept.
QString join_io_path(QStringView dir, QStringView name);

// A path built by join_io_path, as the user should see it: with the separators of `os`.
QString display_path(const QString& io_path, const OsConventions& os);

// Creates the folder `io_path` with every missing parent; an existing folder is fine. Returns
// the reason when it is not a folder afterwards.
std::optional<QString> make_folder(const QString& io_path, const OsConventions& os);

// Replaces or creates the file through a temporary file beside it that is renamed over the
// target, so the target holds either its old bytes or all of `bytes`. Returns the reason when
// the file was not replaced.
std::optional<QString> write_whole_file(const QString& io_path, QByteArrayView bytes,
                                        const OsConventions& os);

}  // namespace qm
