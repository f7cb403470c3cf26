#include "base/folderlisting.h"

#include "base/bytesearch.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <system_error>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace qm {

std::filesystem::path native_fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

#ifdef Q_OS_WIN
FolderListing list_folder_names(const QString& folder,
                                const std::function<bool(const QString& name)>& size_wanted,
                                QLatin1StringView marker)
{
    FolderListing out;
    std::error_code ec;
    std::filesystem::directory_iterator it(native_fs_path(folder), ec);
    const std::filesystem::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        ListedName listed;
        listed.name = QString::fromStdWString(it->path().filename().native());
        if (!marker.isEmpty() && !listed.name.contains(marker, Qt::CaseInsensitive))
            continue;
        // The type comes with the listing: the entry's own tests use it and cost no extra call
        // (symlink_status() would always ask the file system).
        std::error_code type_ec;
        listed.link = it->is_symlink(type_ec);
        listed.plain_folder = !listed.link && it->is_directory(type_ec);
        if (size_wanted && !listed.plain_folder && size_wanted(listed.name)) {
            std::error_code size_ec;
            const std::uintmax_t size = it->file_size(size_ec);
            listed.size = size_ec ? -1 : qint64(size);
        }
        out.entries.append(std::move(listed));
    }
    if (ec) {
        out.error = QString::fromLocal8Bit(ec.message().c_str());
        return out;
    }
    out.listed = true;
    return out;
}
#else
// The system's own listing: the standard library's iterator makes and parses a whole path for
// every entry, which costs more than reading the folder. A file's type comes with the entry on
// most file systems, and a size is asked by the name within the open folder rather than by a
// path walked again from the root.
FolderListing list_folder_names(const QString& folder,
                                const std::function<bool(const QString& name)>& size_wanted,
                                QLatin1StringView marker)
{
    FolderListing out;
    DIR* const dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    const auto close_dir = qScopeGuard([dir] { ::closedir(dir); });
    const int dir_fd = ::dirfd(dir);
    const QByteArray marker_upper = QByteArray(marker.data(), marker.size()).toUpper();
    for (;;) {
        errno = 0;
        const dirent* const entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArrayView raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        // No character outside ASCII folds onto a letter of a marker: its bytes tell.
        if (!marker.isEmpty() && find_bytes(raw, marker_upper, 0, AsciiCase::Ignore) < 0)
            continue;
        ListedName listed;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        listed.link = type == DT_LNK;
        listed.plain_folder = type == DT_DIR;
        bool decodable = true;
        // Plain ASCII always comes back; anything else is checked by encoding it again.
        if (std::any_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) != 0; })) {
            listed.name = QFile::decodeName(raw.toByteArray());
            decodable = QFile::encodeName(listed.name) == raw;
        } else {
            listed.name = QString::fromLatin1(raw);
        }
        // As file_size(): the size of a regular file, through links.
        if (decodable && size_wanted && !listed.plain_folder && size_wanted(listed.name) &&
            ::fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            listed.size = qint64(st.st_size);
        (decodable ? out.entries : out.undecodable).append(std::move(listed));
    }
    if (errno != 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    out.listed = true;
    return out;
}
#endif

}  // namespace qm
