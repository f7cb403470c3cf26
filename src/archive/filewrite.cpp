/*
 * Checks names, builds and displays paths, creates folders and passes whole-file writes on to the
 * base functions. Problems come back as a German text in an optional, and an empty optional means
 * success. The naming rules and displayed separators follow the `os` argument rather than the
 * system the program runs on. Paths are kept with "/" internally and converted only for messages.
 * join_io_path checks nothing, so a name from outside has to pass file_name_problem before it is
 * joined.
 */
#include "archive/filewrite.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Compares only the part before the first dot, without trailing spaces: "nul .html" gives "nul "
// and then "nul", which is reserved. "console.txt" gives "console" and passes.
bool is_windows_device_name(QStringView name)
{
    // Windows takes "CON.txt" or "nul .html" for the device as well.
    const qsizetype dot = name.indexOf(u'.');
    QStringView base = dot < 0 ? name : name.first(dot);
    while (!base.isEmpty() && base.back() == u' ')
        base.chop(1);
    static constexpr QStringView fixed[] = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (QStringView d : fixed)
        if (base.compare(d, Qt::CaseInsensitive) == 0)
            return true;
    // The numbered devices are exactly three letters and one digit, so "COM1" is caught and
    // "COM10" is not. The test also guards the access to base[3].
    if (base.size() != 4)
        return false;
    const QStringView stem = base.first(3);
    const char16_t digit = base[3].unicode();
    // 0 to 9 and the superscripts one, two and three.
    const bool number =
        (digit >= u'0' && digit <= u'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    return number && (stem.compare(u"COM", Qt::CaseInsensitive) == 0 ||
                      stem.compare(u"LPT", Qt::CaseInsensitive) == 0);
}

constexpr qsizetype MAX_NAME_LENGTH = 255;

constexpr QStringView SLASH_PROBLEM =
    u"Dateinamen dürfen keinen Schrägstrich („/“ oder „\\“) enthalten.";

}  // namespace

// Judges the description only as a part of a name. Length, a trailing dot and device names depend
// on the finished name, so "CON" passes here and the whole name still needs file_name_problem.
std::optional<QString> description_problem(QStringView description, const OsConventions& os)
{
    if (description.contains(u'/') || description.contains(u'\\'))
        return SLASH_PROBLEM.toString();
    if (description.contains(QChar(u'\0')))
        return u"Dateinamen dürfen kein NUL-Zeichen enthalten."_s;
    if (!os.windows)
        return std::nullopt;
    for (const QChar c : description) {
        if (c.unicode() < 0x20)
            return u"Dateinamen dürfen unter Windows keine Steuerzeichen enthalten."_s;
        if (QStringView(u"<>:\"|?*").contains(c))
            return u"Dateinamen dürfen unter Windows kein „%1“ enthalten."_s.arg(c);
    }
    return std::nullopt;
}

std::optional<QString> file_name_problem(QStringView name, const OsConventions& os)
{
    // "." and ".." would point at the folder itself or its parent instead of an entry in it.
    if (name.isEmpty() || name == u"." || name == u"..")
        return u"„%1“ ist kein möglicher Dateiname."_s.arg(name);
    if (name.contains(u'/') || (os.windows && name.contains(u'\\')))
        return SLASH_PROBLEM.toString();
    if (name.contains(QChar(u'\0')))
        return u"Dateinamen dürfen kein NUL-Zeichen enthalten."_s;
    // The limit counts different units: 130 times "ä" is 260 bytes in UTF-8 and refused here, but
    // only 130 UTF-16 units under the Windows rules.
    if (!os.windows) {
        // Bytes of the UTF-8 form the file system stores (QFile::encodeName would count the
        // ANSI code page's bytes when this runs on Windows).
        if (name.toUtf8().size() > MAX_NAME_LENGTH)
            return u"Der Dateiname ist zu lang (mehr als 255 Byte)."_s;
        return std::nullopt;
    }
    if (name.size() > MAX_NAME_LENGTH)
        return u"Der Dateiname ist zu lang (mehr als 255 Zeichen)."_s;
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return u"Dateinamen dürfen unter Windows keine Steuerzeichen enthalten."_s;
        if (QStringView(u"<>:\"|?*").contains(c))
            return u"Dateinamen dürfen unter Windows kein „%1“ enthalten."_s.arg(c);
    }
    // back() needs a non-empty name, which the first test has ensured.
    if (name.back() == u'.' || name.back() == u' ')
        return u"Dateinamen dürfen unter Windows nicht auf einen Punkt oder ein Leerzeichen "
               u"enden."_s;
    if (is_windows_device_name(name))
        return u"„%1“ ist unter Windows ein reservierter Gerätename."_s.arg(name);
    return std::nullopt;
}

QString join_io_path(QStringView dir, QStringView name)
{
    if (dir.isEmpty())
        return name.toString();
    QString out = dir.toString();
    if (out.back() != u'/')
        out += u'/';
    return out + name;
}

QString display_path(const QString& io_path, const OsConventions& os)
{
    // Elsewhere a backslash can belong to a name, so the path is shown unchanged.
    if (!os.windows)
        return io_path;
    QString out = io_path;
    out.replace(u'/', u'\\');
    return out;
}

std::optional<QString> make_folder(const QString& io_path, const OsConventions& os)
{
    return make_folder(io_path, os, [](const QString& level) { return QDir().mkdir(level); });
}

std::optional<QString> make_folder(const QString& io_path, const OsConventions& os,
                                   const std::function<bool(const QString&)>& make_level)
{
    // One level at a time, from the deepest folder that is there down. The export makes the
    // folders of several logs at once: a level that another worker made between our look and
    // our mkdir is a folder all the same. (Under Windows QDir::mkpath fails in that case, as
    // it takes its own failed mkdir of a parent for a fault.)
    if (!io_path.isEmpty()) {
        // Drops a trailing or doubled slash, which would otherwise make the walk below list the
        // same folder twice.
        const QString path = QDir::cleanPath(io_path);
        QStringList missing;
        // Collects the missing levels with the parent first. If only "/x" exists, "/x/y/z" gives
        // "/x/y" and then "/x/y/z", the order in which they can be made.
        for (QString p = path; !QFileInfo(p).isDir();) {
            missing.prepend(p);
            const qsizetype cut = p.lastIndexOf(u'/');
            // Ends the walk at the first part of a relative path, or at "/", which the truncation
            // below would leave unchanged forever.
            if (cut < 0 || p.size() == 1)
                break;
            p.truncate(std::max<qsizetype>(cut, 1));  // "/x" becomes "/"
        }
        bool made = true;
        for (const QString& level : std::as_const(missing)) {
            if (!make_level(level) && !QFileInfo(level).isDir()) {
                made = false;
                break;
            }
        }
        // The final look decides, also when nothing was missing. An empty path never gets here and
        // ends in the general message.
        if (made && QFileInfo(path).isDir())
            return std::nullopt;
    }
    const QString shown = display_path(io_path, os);
    // Name the entry that stands in the way, where there is one.
    QString p = io_path;
    // Climbs to the nearest entry that exists. For "/x/f/z" with a file at "/x/f", the message
    // names "/x/f"; if that entry is a folder, nothing stands in the way and the general text is
    // used.
    while (!p.isEmpty()) {
        const QFileInfo info(p);
        if (info.exists()) {
            if (info.isDir())
                break;
            if (p == io_path)
                return u"Der Ordner „%1“ kann nicht angelegt werden: an seiner Stelle steht eine "
                       u"Datei."_s.arg(shown);
            return u"Der Ordner „%1“ kann nicht angelegt werden: „%2“ ist kein Ordner."_s.arg(
                shown, display_path(p, os));
        }
        const qsizetype cut = p.lastIndexOf(u'/');
        if (cut <= 0)
            break;
        p.truncate(cut);
    }
    return u"Der Ordner „%1“ kann nicht angelegt werden."_s.arg(shown);
}

namespace {

QString write_failure_text(const QString& io_path, const QString& why, const OsConventions& os)
{
    // Both values go into one arg() call, so a "%2" inside the path is not taken for the second
    // placeholder.
    return u"„%1“ kann nicht geschrieben werden: %2"_s.arg(
        display_path(io_path, os), why.isEmpty() ? u"unbekannter Fehler"_s : why);
}

}  // namespace

std::optional<QString> write_whole_file(const QString& io_path, QByteArrayView bytes,
                                        const OsConventions& os)
{
    // The optional holds the reason for a failure, so a value here means the write did not
    // succeed.
    if (const auto why = replace_whole_file(io_path, bytes))
        return write_failure_text(io_path, *why, os);
    return std::nullopt;
}

std::optional<QString> write_whole_files(const QList<WholeFile>& files, const OsConventions& os,
                                         WaitForDisk wait)
{
    // The failure carries its own path, so the text names the file that caused it out of the whole
    // list.
    if (const auto failure = replace_whole_files(files, wait))
        return write_failure_text(failure->path, failure->reason, os);
    return std::nullopt;
}

}  // namespace qm
