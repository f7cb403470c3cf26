#pragma once

// Listing a folder with the file system's own names. Qt lists a folder by names it has decoded
// and then looks each up again; a name that is not valid in the file system's encoding (on
// Linux, bytes that are not UTF-8) does not survive that round trip and silently drops out of
// Qt's listings. This listing finds such names and hands them over apart, so they can be
// reported instead of vanishing.

#include <QList>
#include <QString>

#include <filesystem>
#include <functional>

namespace qm {

// The path in the standard library's form, byte for byte as Qt would name the file.
std::filesystem::path native_fs_path(const QString& path);

struct ListedName {
    QString name;
    bool plain_folder = false;  // a folder, and not a symbolic link
    bool link = false;          // a symbolic link, whatever it points to
    qint64 size = -1;           // of a file, when asked for; -1 otherwise
};

struct FolderListing {
    bool listed = false;
    QString error;              // the system's reason, when the folder could not be listed
    QList<ListedName> entries;  // in the file system's order, never sorted
    // Names that cannot be decoded, with U+FFFD in place of the bad bytes: no path built from
    // them leads back to the file, so they are only good for telling the user.
    QList<ListedName> undecodable;
};

// `size_wanted`, when given, says for which decoded names of files that are no folder the size
// is wanted: on some systems it comes with the listing, on others it costs a look at the file.
// `marker`, when given, keeps only the entries whose names hold it (ASCII, in either case); the
// others are not even decoded.
FolderListing list_folder_names(const QString& folder,
                                const std::function<bool(const QString& name)>& size_wanted = {},
                                QLatin1StringView marker = {});

}  // namespace qm
