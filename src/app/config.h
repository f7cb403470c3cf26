#pragma once

// The settings file: the remembered log folders, read strictly and written byte for byte in one
// fixed layout, so that a file written on one system reads the same everywhere.

#include "base/json.h"
#include "base/osconventions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qm {

// How many remembered folders the folder row shows and remembering keeps.
inline constexpr int MAX_RECENT = 3;

// The settings file's name; it lies beside the executable.
inline constexpr QStringView CONFIG_FILE_NAME = u"quillmoor_config.json";

// The most a settings file may hold to be read. The program writes at most three folders; even
// three paths of the longest a Windows path may be (32,767 UTF-16 units), every unit written
// as a six-byte escape, come to 590 KB. A larger file is not read at all: parsed, every value
// of it would cost about fifty times its bytes in memory, and the file is read at the start
// and at every remember and forget, on the window's thread.
inline constexpr qint64 CONFIG_MAX_BYTES = qint64(1) << 20;
// The most values (strings, numbers, arrays, ...) a settings file may hold to be read: a file
// of the program's holds five, a hand-edited one a few more. Keeps a file of tiny values
// within CONFIG_MAX_BYTES from costing a hundred bytes of memory per value.
inline constexpr qsizetype CONFIG_MAX_VALUES = 10000;

// The settings in `file`. Never fails: a missing or unreadable file, one beyond CONFIG_MAX_BYTES
// or CONFIG_MAX_VALUES, a byte-order mark, invalid UTF-8, invalid JSON or a top level that is
// not an object all give an empty object.
JsonValue load_config(const QString& file);

// "recent_paths" of the settings; empty when the member is missing or not an array of strings.
QStringList recent_paths(const JsonValue& config);

// "live_words" of the settings: the words the live window watches for, as the player last set
// them; absent when the member is missing or not an array of strings (the window then watches
// for the followed character's name).
std::optional<QStringList> live_words(const JsonValue& config);

// The whole settings file for `recent`, and `words` as "live_words" after it when given:
// two-space indentation, every character outside ASCII escaped, lines joined by the line
// separator of `os`, no final line break. Without words the file is what it was before the
// member existed.
QByteArray config_text(const QStringList& recent, const OsConventions& os,
                       const std::optional<QStringList>& words = std::nullopt);

// "quillmoor_config.json.bak" beside the settings file `file`.
QString config_backup_file(const QString& file);

struct ConfigSave {
    QString backup;  // the backup made of an unreadable settings file; empty when none was
    QString error;   // German; empty when the settings were written
};

// Replaces `file` with config_text(recent, os), entirely or not at all. A settings file that
// is there but whose remembered folders cannot be read (beyond the limits above, not JSON, not
// an object, a "recent_paths" that is no list of texts) is first kept as
// config_backup_file(file); when that fails, or the file cannot be read at all, the file is
// left as it is. A file beyond CONFIG_MAX_BYTES is kept by renaming it, never by reading it.
// The file's "live_words" stay as they were.
ConfigSave save_config(const QString& file, const QStringList& recent, const OsConventions& os);
// The same with `words` as the file's "live_words" and its remembered folders as they were.
ConfigSave save_live_words(const QString& file, const QStringList& words, const OsConventions& os);

// The status line's text after a save: what was kept as backup and what failed; empty when
// neither happened.
QString config_save_status(const ConfigSave& result, const OsConventions& os);

// Whether a new file can be made in `folder`, tried with a temporary file that is removed again.
// The settings file and the archive index live beside the executable, which a player may have
// unpacked where only an administrator may write (under "Program Files").
bool folder_is_writable(const QString& folder);

// The game's standard log folder below `home`, in the native form of `os`.
QString default_log_path(const QString& home, const OsConventions& os);

// The label of a remembered folder's button: its last component, trailing separators ignored;
// the whole text when there is none, as for a drive root.
QString path_label(const QString& path, const OsConventions& os);

}  // namespace qm
