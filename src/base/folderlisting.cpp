#include "base/folderlisting.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

namespace {

// The folder, open for looking up names in it, or -1.
int open_folder([[maybe_unused]] const std::filesystem::path& folder)
{
#ifdef Q_OS_WIN
    return -1;
#else
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// The size of a regular file, through links, or -1. Looked up by its name within the open
// folder where there is one: a whole path would be walked again from the root for every file,
// which costs more than the listing itself.
qint64 file_size_of(const std::filesystem::directory_entry& entry, [[maybe_unused]] int folder_fd)
{
#ifndef Q_OS_WIN
    if (folder_fd >= 0) {
        const std::string& path = entry.path().native();
        struct stat st;
        const bool regular =
            ::fstatat(folder_fd, path.c_str() + path.rfind('/') + 1, &st, 0) == 0 &&
            S_ISREG(st.st_mode);
        return regular ? qint64(st.st_size) : -1;
    }
#endif
    std::error_code ec;
    const std::uintmax_t size = entry.file_size(ec);
    return ec ? -1 : qint64(size);
}

}  // namespace

FolderListing list_folder_names(const QString& folder,
                                const std::function<bool(const QString& name)>& size_wanted)
{
    FolderListing out;
    std::error_code ec;
    const std::filesystem::path native = native_fs_path(folder);
    std::filesystem::directory_iterator it(native, ec);
    const int folder_fd = size_wanted && !ec ? open_folder(native) : -1;
    const auto close_folder = qScopeGuard([folder_fd] {
#ifndef Q_OS_WIN
        if (folder_fd >= 0)
            ::close(folder_fd);
#endif
    });
    const std::filesystem::directory_iterator end;
    while (!ec && it != end) {
        // The type comes with the listing on most systems: the entry's own tests use it and cost
        // no extra call (symlink_status() would always ask the file system).
        std::error_code type_ec;
        ListedName listed;
        listed.link = it->is_symlink(type_ec);
        listed.plain_folder = !listed.link && it->is_directory(type_ec);
        bool decodable = true;
#ifdef Q_OS_WIN
        listed.name = QString::fromStdWString(it->path().filename().native());
#else
        // The last part of the entry's path, cut off by hand: filename() parses the whole path.
        const std::string& path = it->path().native();
        const std::string_view raw = std::string_view(path).substr(path.rfind('/') + 1);
        // Plain ASCII always comes back; anything else is checked by encoding it again.
        if (std::any_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) != 0; })) {
            listed.name = QFile::decodeName(QByteArray(raw.data(), qsizetype(raw.size())));
            decodable = QFile::encodeName(listed.name) == QByteArrayView(raw.data(), raw.size());
        } else {
            listed.name = QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        }
#endif
        if (decodable && size_wanted && !listed.plain_folder && size_wanted(listed.name))
            listed.size = file_size_of(*it, folder_fd);
        (decodable ? out.entries : out.undecodable).append(std::move(listed));
        it.increment(ec);
    }
    if (ec) {
        out.error = QString::fromLocal8Bit(ec.message().c_str());
        return out;
    }
    out.listed = true;
    return out;
}

}  // namespace qm
