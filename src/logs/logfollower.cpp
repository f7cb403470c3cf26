#include "logs/logfollower.h"

#include "base/work.h"
#include "logs/chatline.h"
#include "logs/logfilename.h"
#include "logs/translations.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <map>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Folders are listed again at least this often (in looks), in case a change of their time was
// not seen.
constexpr int LOOKS_PER_LISTING = 20;

QDateTime folder_time(const QString& folder)
{
    return QFileInfo(folder).lastModified().toUTC();
}

}  // namespace

QString newest_chat_log(const QStringList& folders)
{
    QString newest;
    QDateTime newest_time;
    QString newest_date;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : files) {
            const auto name = parse_log_filename(file.fileName());
            if (!name || name->logtype != u"Chatlog")
                continue;
            const QDateTime time = file.lastModified();
            // Logs copied or unpacked together can share a time to the millisecond; then the
            // later day of the name is the one a game would be writing.
            if (newest.isEmpty() || time > newest_time ||
                (time == newest_time && name->date > newest_date)) {
                newest = file.filePath();
                newest_time = time;
                newest_date = name->date;
            }
        }
    }
    return newest;
}

FollowedFolders::FollowedFolders(QStringList folders, const OsConventions& os)
    : _folders(std::move(folders))
    , _os(os)
{}

FollowedFolders::FollowedFolders(FollowedFolders&&) noexcept = default;
FollowedFolders::~FollowedFolders() = default;

bool FollowedFolders::_to_list(const QStringList& dirs)
{
    bool changed = _looks % LOOKS_PER_LISTING == 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& dir : dirs) {
        const QDateTime time = folder_time(dir);
        auto it = _listed_at.find(dir);
        // A folder's time moves in ticks of the system's coarse clock: a file made in the
        // same tick as a listing leaves the time as it was. So a folder that changed shortly
        // before it was listed is listed again until its time lies well in the past.
        if (it == _listed_at.end() || it->time != time || it->listed.secsTo(now) < 0 ||
            time.secsTo(it->listed) < 2) {
            _listed_at.insert(dir, {time, now});
            changed = true;
        }
    }
    return changed;
}

FollowStep FollowedFolders::look()
{
    FollowStep step;
    if (_to_list(_folders) || _chat.isEmpty()) {
        const QString newest = newest_chat_log(_folders);
        const QFileInfo followed(_chat);
        if (!_chat.isEmpty() && followed.exists())
            _chat_time = followed.lastModified();
        // A followed log that is gone is waited for: an older one does not take its place,
        // only one written after it was last seen.
        const bool may_switch =
            _chat.isEmpty() || followed.exists() || QFileInfo(newest).lastModified() > _chat_time;
        if (!newest.isEmpty() && newest != _chat && may_switch) {
            step.switched = !_chat.isEmpty();
            _chat = newest;
            _chat_tail = std::make_unique<LogTail>(_chat);
            for (const auto& [path, tail] : _combat)
                step.combat.append({path, {TailStep::Kind::Missing, {}}, {}});
            _combat.clear();
            _combat_files.clear();
            _combat_listed = false;
        }
    }
    ++_looks;
    step.chat_path = _chat;
    if (!_chat_tail)
        return step;
    step.chat = _chat_tail->look();
    step.chat_lines = parse_chat_log(step.chat.bytes);

    const auto source = translation_source(_chat, _os);
    if (source && (_to_list(source->folders) || step.switched || !_combat_listed)) {
        _combat_files = CombatLogListing(_os).files_of(*source);
        _combat_listed = true;
        for (auto it = _combat.begin(); it != _combat.end();) {
            if (_combat_files.contains(it->first)) {
                ++it;
            } else {
                step.combat.append({it->first, {TailStep::Kind::Missing, {}}, {}});
                it = _combat.erase(it);
            }
        }
        for (const QString& file : std::as_const(_combat_files))
            _combat.try_emplace(file, file);
    }
    for (auto& [path, tail] : _combat) {
        TailStep s = tail.look();
        if (s.kind == TailStep::Kind::Unchanged)
            continue;
        TranslationMap translations;
        add_translations(s.bytes, translations);
        step.combat.append({path, std::move(s), std::move(translations)});
    }
    step.combat_files = _combat_files;
    return step;
}

LogFollower::LogFollower(QStringList folders, const OsConventions& os, QObject* parent)
    : QObject(parent)
    , _folders(std::make_shared<FollowedFolders>(std::move(folders), os))
    , _runner(new WorkRunner(this, WorkRunner::Place::OwnThread))
{
    connect(&_timer, &QTimer::timeout, this, &LogFollower::_look);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &LogFollower::_look);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &LogFollower::_look);
}

LogFollower::~LogFollower() = default;

void LogFollower::start(int poll_ms)
{
    _timer.start(poll_ms);
    _look();
}

void LogFollower::stop()
{
    // A look that runs is let finish: what it read is handed out, and the next start goes on
    // from there.
    _timer.stop();
}

void LogFollower::_look()
{
    // One look at a time: a look changes what the next one starts from, so none may be
    // dropped for a later one.
    if (_runner->running()) {
        _again = true;
        return;
    }
    _again = false;
    _runner->start([folders = _folders](WorkProgress&) { return folders->look(); },
                   [this](FollowStep step) { _took(step); });
}

void LogFollower::_took(const FollowStep& step)
{
    QStringList watched = _folders->folders() + _folders->combat_files();
    if (!step.chat_path.isEmpty())
        watched.append(step.chat_path);
    const QStringList now = _watcher.files() + _watcher.directories();
    for (const QString& path : now)
        if (!watched.contains(path))
            _watcher.removePath(path);
    for (const QString& path : watched)
        if (!now.contains(path) && QFileInfo::exists(path))
            _watcher.addPath(path);
    if (!step.nothing())
        Q_EMIT stepped(step);
    if (_again)
        _look();
}

}  // namespace qm
