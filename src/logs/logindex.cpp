#include "logs/logindex.h"

#include "base/folderlisting.h"
#include "base/work.h"
#include "logs/logfilename.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// One listing of a folder in the file system's own order; never sorted. Names that cannot be
// decoded are noted in `skipped` (as paths to show) when they would have counted: folders, and
// files for which `counts` says so.
// Folders listed once for the several walks of one index, with the sizes those walks want.
struct ListingCache {
    std::function<bool(const QString& name)> size_wanted;
    QHash<QString, FolderListing> listings;
};

template <typename Counts>
QList<ListedName> list_folder(const QString& folder, const OsConventions& os, QStringList* skipped,
                              Counts counts, bool sizes, ListingCache* cache)
{
    FolderListing listing;
    if (cache) {
        auto it = cache->listings.constFind(folder);
        if (it == cache->listings.cend())
            it = cache->listings.insert(folder, list_folder_names(folder, cache->size_wanted));
        listing = *it;
    } else {
        listing = sizes ? list_folder_names(folder, counts) : list_folder_names(folder);
    }
    if (skipped)
        for (const ListedName& bad : std::as_const(listing.undecodable))
            if (bad.plain_folder || bad.link || counts(bad.name))
                skipped->append(os.join(folder, bad.name));
    return std::move(listing.entries);
}

bool ends_with(const QString& name, QStringView extension, const OsConventions& os)
{
    return name.endsWith(extension, os.windows ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

}  // namespace

QList<CharacterFolder> list_character_folders(const QString& base, const OsConventions& os,
                                              bool* listed, QStringList* skipped)
{
    const QFileInfo base_info(base);
    const bool ok = base_info.isDir() && base_info.isReadable();
    // Reported before the early return, so a caller can tell a folder that cannot be read from one
    // that holds no character folders.
    if (listed)
        *listed = ok;
    if (!ok)
        return {};
    FolderListing listing = list_folder_names(base);
    QStringList names;
    for (ListedName& entry : listing.entries)
        names.append(std::move(entry.name));
    if (skipped) {
        // A file beside the character folders is no loss; a folder or a link may be one.
        for (const ListedName& bad : std::as_const(listing.undecodable))
            if ((bad.plain_folder || bad.link) && !bad.name.startsWith(u'_'))
                skipped->append(os.join(base, bad.name));
    }
    os.sort_names(names);
    QList<CharacterFolder> out;
    for (const QString& name : std::as_const(names)) {
        if (name.startsWith(u'_'))
            continue;
        // Files beside the character folders drop out here. A link to a folder is accepted at this
        // level, though the walk below it descends into plain folders only.
        const QString path = os.join(base, name);
        if (QFileInfo(path).isDir())  // follows a link to a folder
            out.append({name, path});
    }
    return out;
}

namespace {

void walk(const QString& folder, QStringView extension, const OsConventions& os,
          const std::function<void(const QString&, const QString&, qint64)>& visit,
          QStringList* skipped, bool sizes, ListingCache* cache = nullptr)
{
    const auto counts = [&](const QString& name) {
        return ends_with(name, extension, os);
    };
    const auto yield_matching = [&](const QString& dir, const QList<ListedName>& entries) {
        for (const ListedName& e : entries)
            if (counts(e.name))
                visit(os.join(dir, e.name), e.name, e.size);
    };
    // Each folder's listing is kept with it on the stack, so every folder is listed once.
    QList<std::pair<QString, QList<ListedName>>> stack{
        {folder, list_folder(folder, os, skipped, counts, sizes, cache)}};
    yield_matching(folder, stack.front().second);
    while (!stack.isEmpty()) {
        const auto [dir, entries] = stack.takeLast();
        for (const ListedName& e : entries) {
            if (!e.plain_folder)
                continue;
            QString sub = os.join(dir, e.name);
            QList<ListedName> sub_entries = list_folder(sub, os, skipped, counts, sizes, cache);
            yield_matching(sub, sub_entries);
            stack.append({std::move(sub), std::move(sub_entries)});
        }
    }
}

}  // namespace

void walk_log_files(const QString& folder, QStringView extension, const OsConventions& os,
                    const std::function<void(const QString&, const QString&)>& visit,
                    QStringList* skipped)
{
    walk(
        folder, extension, os,
        [&](const QString& path, const QString& name, qint64) { visit(path, name); }, skipped,
        false);
}

void walk_log_files_with_sizes(
    const QString& folder, QStringView extension, const OsConventions& os,
    const std::function<void(const QString&, const QString&, qint64)>& visit, QStringList* skipped)
{
    walk(folder, extension, os, visit, skipped, true);
}

LogIndex build_log_index(const QString& base, const OsConventions& os)
{
    LogIndex index;
    const QString root = os.native_path(base);
    QStringList skipped;
    index.folders = list_character_folders(root, os, &index.listed, &skipped);
    const auto chat_log = [](const QString& name) -> std::optional<LogFileName> {
        // The type stands in the name as written: half the names, the combat logs, need no
        // parse.
        if (!name.contains(u"(Chatlog)"))
            return std::nullopt;
        const auto parsed = parse_log_filename(name);
        return parsed && parsed->logtype == u"Chatlog" ? parsed : std::nullopt;
    };
    // Both walks of a folder read one listing of it, and only chat logs cost a look at their
    // size: a character folder holds as many combat logs beside them.
    const QStringView extensions[] = {u".log", u".txt"};
    const auto size_wanted = [&](const QString& name) {
        return std::any_of(std::begin(extensions), std::end(extensions),
                           [&](QStringView ext) { return ends_with(name, ext, os); }) &&
               chat_log(name);
    };
    // The folders are listed side by side, since asking the file system is most of the work,
    // and joined in their order.
    struct FolderLogs {
        LogEntries entries;
        QStringList skipped;
    };
    std::vector<FolderLogs> of_folder(size_t(index.folders.size()));
    parallel_for(index.folders.size(), nullptr, [&](qsizetype i) {
        const CharacterFolder& folder = index.folders[i];
        FolderLogs& out = of_folder[size_t(i)];
        ListingCache cache;
        cache.size_wanted = size_wanted;
        QSet<QString> seen;
        for (const QStringView ext : extensions) {
            walk(
                folder.path, ext, os,
                [&](const QString& path, const QString& name, qint64 size) {
                    const auto parsed = chat_log(name);
                    if (!parsed || seen.contains(path))
                        return;
                    seen.insert(path);
                    out.entries.append(LogEntry{path, folder.name, parsed->date, root, size});
                },
                &out.skipped, true, &cache);
        }
    });
    qsizetype total = 0;
    for (const FolderLogs& f : of_folder)
        total += f.entries.size();
    index.entries.reserve(total);
    for (FolderLogs& f : of_folder) {
        index.entries.append(std::move(f.entries));
        skipped.append(std::move(f.skipped));
    }
    // A sub-folder is met once per extension.
    QSet<QString> once;
    for (QString& path : skipped)
        if (!once.contains(path)) {
            once.insert(path);
            index.skipped.append(std::move(path));
        }
    return index;
}

QString skipped_names_text(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return {};
    constexpr qsizetype SHOWN = 3;
    // The count is filled in before the paths are added, so a "%1" in a path stays as it is. With
    // 5 skipped, 3 paths are shown and the rest becomes "2 weitere"; qMin keeps first() within a
    // shorter list.
    QString text =
        QStringLiteral("%1 Name(n) übersprungen, da nicht in UTF-8 lesbar: ").arg(skipped.size()) +
        skipped.first(qMin(skipped.size(), SHOWN)).join(QStringLiteral(", "));
    if (skipped.size() > SHOWN)
        text += QStringLiteral(" … und %1 weitere").arg(skipped.size() - SHOWN);
    return text;
}

LogEntries entries_of_folders(const LogEntries& all, const QStringList& selected)
{
    if (selected.isEmpty())
        return all;
    // Matches on folder names, not paths. A name repeated in `selected` changes nothing, and one
    // that no entry has adds nothing.
    const QSet<QString> wanted(selected.begin(), selected.end());
    LogEntries out;
    for (const LogEntry& e : all)
        if (wanted.contains(e.folder_name))
            out.append(e);
    return out;
}

}  // namespace qm
