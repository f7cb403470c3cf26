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

FolderListing list_folder_names(const QString& folder)
{
    FolderListing out;
    std::error_code ec;
    std::filesystem::directory_iterator it(native_fs_path(folder), ec);
    const std::filesystem::directory_iterator end;
    while (!ec && it != end) {
        // The type comes with the listing on most systems, so this costs no extra call.
        std::error_code type_ec;
        const std::filesystem::file_type type = it->symlink_status(type_ec).type();
        ListedName listed;
        listed.plain_folder = type == std::filesystem::file_type::directory;
        listed.link = type == std::filesystem::file_type::symlink;
        bool decodable = true;
#ifdef Q_OS_WIN
        listed.name = QString::fromStdWString(it->path().filename().native());
#else
        const std::string raw = it->path().filename().native();
        listed.name = QFile::decodeName(raw.data());
        // Plain ASCII always comes back; anything else is checked by encoding it again.
        if (std::any_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) != 0; }))
            decodable = QFile::encodeName(listed.name) == QByteArrayView(raw.data(), raw.size());
#endif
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
