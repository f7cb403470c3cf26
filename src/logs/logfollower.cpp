#include "logs/logfollower.h"

#include "base/work.h"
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
    return QFileInfo(folder).lastModified();
}

}  // namespace

QString newest_chat_log(const QStringList& folders)
{
    QString newest;
    QDateTime newest_time;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : files) {
            const auto name = parse_log_filename(file.fileName());
            if (!name || name->logtype != u"Chatlog")
                continue;
            const QDateTime time = file.lastModified();
            if (newest.isEmpty() || time > newest_time) {
                newest = file.filePath();
                newest_time = time;
            }
        }
    }
    return newest;
}

struct LogFollower::State {
    QStringList folders;
    OsConventions os;
    QHash<QString, QDateTime> listed_at;  // folder -> its time when last listed
    int looks = 0;
    QString chat;
    std::unique_ptr<LogTail> chat_tail;
    std::map<QString, LogTail> combat;  // by path

    // True when one of `dirs` changed since it was last listed, or a listing is due anyway.
    bool to_list(const QStringList& dirs)
    {
        bool changed = looks % LOOKS_PER_LISTING == 0;
        for (const QString& dir : dirs) {
            const QDateTime time = folder_time(dir);
            auto it = listed_at.find(dir);
            if (it == listed_at.end() || *it != time) {
                listed_at.insert(dir, time);
                changed = true;
            }
        }
        return changed;
    }

    FollowStep look()
    {
        FollowStep step;
        if (to_list(folders) || chat.isEmpty()) {
            const QString newest = newest_chat_log(folders);
            if (!newest.isEmpty() && newest != chat) {
                step.switched = !chat.isEmpty();
                chat = newest;
                chat_tail = std::make_unique<LogTail>(chat);
                for (auto& [path, tail] : combat)
                    step.combat.append({path, {TailStep::Kind::Missing, {}}});
                combat.clear();
            }
        }
        step.chat_path = chat;
        if (!chat_tail)
            return step;
        step.chat = chat_tail->look();

        const auto source = translation_source(chat, os);
        if (source && (to_list(source->folders) || step.switched || combat.empty())) {
            const QStringList files = CombatLogListing(os).files_of(*source);
            for (auto it = combat.begin(); it != combat.end();) {
                if (files.contains(it->first)) {
                    ++it;
                } else {
                    step.combat.append({it->first, {TailStep::Kind::Missing, {}}});
                    it = combat.erase(it);
                }
            }
            for (const QString& file : files)
                combat.try_emplace(file, file);
        }
        for (auto& [path, tail] : combat) {
            TailStep s = tail.look();
            if (s.kind != TailStep::Kind::Unchanged)
                step.combat.append({path, std::move(s)});
        }
        ++looks;
        return step;
    }
};

LogFollower::LogFollower(QStringList folders, const OsConventions& os, QObject* parent)
    : QObject(parent)
    , _state(std::make_shared<State>())
    , _runner(new WorkRunner(this, WorkRunner::Place::OwnThread))
{
    _state->folders = std::move(folders);
    _state->os = os;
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
    _runner->start([state = _state](WorkProgress&) { return state->look(); },
                   [this](FollowStep step) { _took(step); });
}

void LogFollower::_took(const FollowStep& step)
{
    QStringList watched = _state->folders;
    if (!step.chat_path.isEmpty())
        watched.append(step.chat_path);
    for (const auto& [path, tail] : _state->combat)
        watched.append(path);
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
