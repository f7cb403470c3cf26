#pragma once

#include "base/osconventions.h"
#include "logs/logtail.h"
#include "logs/parsedlog.h"
#include "logs/translations.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

namespace qm {

class WorkRunner;

// What one look at the followed character folders found.
struct FollowStep {
    QString chat_path;      // the chat log followed; empty while the folders hold none
    bool switched = false;  // a newer chat log took the place of the one followed before
    TailStep chat;
    ParsedLog chat_lines;  // the chat lines of chat.bytes
    struct Combat {
        QString path;
        TailStep step;  // a combat log that newly belongs to the day comes as a Reread
        TranslationMap translations;  // those of step.bytes
    };
    QList<Combat> combat;  // the combat logs of the chat log's day that changed
    // The day's combat logs in the order their translations are read.
    QStringList combat_files;

    bool nothing() const noexcept
    {
        return !switched && chat.kind == TailStep::Kind::Unchanged && combat.isEmpty();
    }
};

// The chat log written to most recently among the logs directly in `folders`, by the time the
// system reports; empty when there is none.
QString newest_chat_log(const QStringList& folders);

// Looks at character folders for the chat log the game is writing and at the combat logs of
// its day, one look at a time; LogFollower runs the looks.
class FollowedFolders {
public:
    FollowedFolders(QStringList folders, const OsConventions& os);
    FollowedFolders(FollowedFolders&&) noexcept;
    ~FollowedFolders();

    FollowStep look();
    const QStringList& folders() const noexcept { return _folders; }
    const QString& chat_path() const noexcept { return _chat; }
    // The day's combat logs followed now, in reading order.
    const QStringList& combat_files() const noexcept { return _combat_files; }

private:
    bool _to_list(const QStringList& dirs);

    QStringList _folders;
    OsConventions _os;
    struct Listed {
        QDateTime time;    // the folder's time when it was listed
        QDateTime listed;  // when it was listed
    };
    QHash<QString, Listed> _listed_at;
    int _looks = 0;
    QString _chat;
    QDateTime _chat_time;  // of the followed log, when it was last listed
    std::unique_ptr<LogTail> _chat_tail;
    std::map<QString, LogTail> _combat;  // by path
    QStringList _combat_files;
    bool _combat_listed = false;
};

// Follows the chat log the game is writing in some character folders, and the combat logs of
// its day, whose translations belong under its lines. It looks every `poll_ms` and at once when
// the system reports a change: reports of changes to a file that another program keeps open are
// unreliable on Windows, so the timer is the rule and the watcher only makes it quicker. Each
// look runs on a thread of the follower's own, never waiting behind the views, and costs little
// while nothing is written: the end of each followed file is read, a folder is listed again only
// when its time changed or a few seconds passed.
class LogFollower final : public QObject {
    Q_OBJECT

public:
    LogFollower(QStringList folders, const OsConventions& os, QObject* parent = nullptr);
    ~LogFollower() override;

    void start(int poll_ms = 250);
    // No further looks until the next start.
    void stop();

Q_SIGNALS:
    // A look that found something: on the owner's thread, in the order the looks ran.
    void stepped(const qm::FollowStep& step);

private:
    void _look();
    void _took(const FollowStep& step);

    // Touched by one look at a time, on the look's thread while it runs.
    std::shared_ptr<FollowedFolders> _folders;
    WorkRunner* _runner;
    QTimer _timer;
    QFileSystemWatcher _watcher;
    bool _again = false;  // a change was reported while a look ran
};

}  // namespace qm
