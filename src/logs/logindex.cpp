#include "logs/logindex.h"

#include "logs/logfilename.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace qm {

namespace {

constexpr QDir::Filters all_entries_filter =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// One listing of a folder in the file system's own order; never sorted.
struct Listed {
    QString name;
    bool is_plain_folder;  // a folder, and not a symbolic link
};

QList<Listed> list_folder(const QString& folder)
{
    QList<Listed> out;
    QDirIterator it(folder, all_entries_filter);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out.append({info.fileName(), info.isDir() && !info.isSymLink()});
    }
    return out;
}

bool ends_with(const QString& name, QStringView extension, const OsConventions& os)
{
    return name.endsWith(extension, os.windows ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

}  // namespace

QList<CharacterFolder> list_character_folders(const QString& base, const OsConventions& os,
                                              bool* listed)
{
    const QFileInfo base_info(base);
    const bool ok = base_info.isDir() && base_info.isReadable();
    if (listed)
        *listed = ok;
    if (!ok)
        return {};
    QStringList names;
    QDirIterator it(base, all_entries_filter);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    os.sort_names(names);
    QList<CharacterFolder> out;
    for (const QString& name : std::as_const(names)) {
        if (name.startsWith(u'_'))
            continue;
        const QString path = os.join(base, name);
        if (QFileInfo(path).isDir())  // follows a link to a folder
            out.append({name, path});
    }
    return out;
}

void walk_log_files(const QString& folder, QStringView extension, const OsConventions& os,
                    const std::function<void(const QString&, const QString&)>& visit)
{
    const auto yield_matching = [&](const QString& dir, const QList<Listed>& entries) {
        for (const Listed& e : entries)
            if (ends_with(e.name, extension, os))
                visit(os.join(dir, e.name), e.name);
    };
    // Each folder's listing is kept with it on the stack, so every folder is listed once.
    QList<std::pair<QString, QList<Listed>>> stack{{folder, list_folder(folder)}};
    yield_matching(folder, stack.front().second);
    while (!stack.isEmpty()) {
        const auto [dir, entries] = stack.takeLast();
        for (const Listed& e : entries) {
            if (!e.is_plain_folder)
                continue;
            QString sub = os.join(dir, e.name);
            QList<Listed> sub_entries = list_folder(sub);
            yield_matching(sub, sub_entries);
            stack.append({std::move(sub), std::move(sub_entries)});
        }
    }
}

LogIndex build_log_index(const QString& base, const OsConventions& os)
{
    LogIndex index;
    const QString root = os.native_path(base);
    index.folders = list_character_folders(root, os, &index.listed);
    QSet<QString> seen;
    for (const CharacterFolder& folder : std::as_const(index.folders)) {
        for (QStringView ext : {QStringView(u".log"), QStringView(u".txt")}) {
            walk_log_files(folder.path, ext, os, [&](const QString& path, const QString& name) {
                const auto parsed = parse_log_filename(name);
                if (!parsed || parsed->logtype != u"Chatlog")
                    return;
                if (seen.contains(path))
                    return;
                seen.insert(path);
                index.entries.append(LogEntry{path, folder.name, parsed->date});
            });
        }
    }
    return index;
}

LogEntries entries_of_folders(const LogEntries& all, const QStringList& selected)
{
    if (selected.isEmpty())
        return all;
    const QSet<QString> wanted(selected.begin(), selected.end());
    LogEntries out;
    for (const LogEntry& e : all)
        if (wanted.contains(e.folder_name))
            out.append(e);
    return out;
}

}  // namespace qm
