#include "base/folderlisting.h"

#include <QFile>

#include <algorithm>
#include <system_error>

namespace qm {

std::filesystem::path native_fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

FolderListing list_folder_names(const QString& folder,
                                const std::function<bool(const QString& name)>& size_wanted)
{
    FolderListing out;
    std::error_code ec;
    std::filesystem::directory_iterator it(native_fs_path(folder), ec);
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
        if (decodable && size_wanted && !listed.plain_folder && size_wanted(listed.name)) {
            std::error_code size_ec;
            const std::uintmax_t size = it->file_size(size_ec);
            if (!size_ec)
                listed.size = qint64(size);
        }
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
