/*
 * Sets up settings, log folders and folder dialog answers for tests of the application, all below
 * one temporary directory. A test queues paths in answers and hands env() to the code under test;
 * each dialog request then takes the front answer and is recorded in asked. Settings are written
 * and read back through the same path that env() gives out.
 */
#pragma once

#include "app/config.h"
#include "app/mainwindow.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace qm {

using namespace Qt::StringLiterals;

// One question of the folder dialog.
struct Asked {
    QWidget* parent;
    QString title;
    bool parent_visible;
};

// A temporary world: a settings file, a standard folder (created only on request), log folders
// with character folders, and a folder dialog that answers from a queue.
class Fixture {
public:
    Fixture()
    {
        if (!_dir.isValid())
            qFatal("no temporary folder");
        // write_config() opens a file in exe, and QFile creates no directories, so the folder has
        // to exist first.
        QDir().mkpath(_dir.filePath(u"exe"_s));
    }

    QString path(const QString& relative) const { return _dir.filePath(relative); }
    QString config_file() const { return path(u"exe/quillmoor_config.json"_s); }
    QString standard() const { return path(u"home/Documents/Neverwinter Nights 2/Logs"_s); }

    // A log folder holding one chat log per character folder.
    QString log_folder(const QString& relative, const QStringList& characters) const
    {
        const QString base = path(relative);
        // Creates the folder even when characters is empty.
        QDir().mkpath(base);
        for (const QString& c : characters)
            touch(base + u'/' + c + u'/' + c + u" (Chatlog) 2024-01-01.log");
        return base;
    }

    static void touch(const QString& file) { test::touch(file); }

    void write_config(const QByteArray& bytes) const
    {
        QFile f(config_file());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write settings");
        f.write(bytes);
    }

    QByteArray config_bytes() const
    {
        QFile f(config_file());
        // The marker tells a file that cannot be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    QStringList remembered() const { return recent_paths(load_config(config_file())); }

    AppEnvironment env() const
    {
        AppEnvironment env;
        env.config_file = config_file();
        env.default_log_path = standard();
        env.error_log_file = path(u"exe/error.log"_s);
        env.os = OsConventions::unix_rules();
        // The callback holds both lists by shared_ptr: answers queued after env() still count, and
        // the lists stay alive if it outlives the fixture.
        env.choose_folder = [answers = answers, asked = asked](QWidget* parent,
                                                               const QString& title) {
            asked->append({parent, title, parent && parent->isVisible()});
            // Once the queue is used up the reply is an empty string, as from a cancelled
            // QFileDialog.
            return answers->isEmpty() ? QString() : answers->takeFirst();
        };
        return env;
    }

    std::shared_ptr<QStringList> answers = std::make_shared<QStringList>();
    std::shared_ptr<QList<Asked>> asked = std::make_shared<QList<Asked>>();

private:
    QTemporaryDir _dir;
};

}  // namespace qm
