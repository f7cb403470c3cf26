#pragma once

// The few places where the program behaves differently on Windows: path separators, the order
// and matching of file names, and the line separator of written text files. They are decided
// here only, and every rule takes the conventions as a value, so tests on any host can exercise
// the Windows behaviour as well.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qm {

struct OsConventions {
    bool windows = false;

    static OsConventions host() noexcept
    {
#ifdef Q_OS_WIN
        return {true};
#else
        return {false};
#endif
    }
    static constexpr OsConventions windows_rules() noexcept
    {
        return {true};
    }
    static constexpr OsConventions unix_rules() noexcept
    {
        return {false};
    }

    QChar separator() const noexcept
    {
        return windows ? u'\\' : u'/';
    }
    QString line_separator() const
    {
        return windows ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }

    // The path in normalised native form: no doubled separators, no "." components, no
    // trailing separator except at a root.
    QString native_path(const QString& path) const;
    QString join(QStringView dir, QStringView name) const;
    // The last component of a path; on Windows both slashes separate.
    QStringView file_name(QStringView path) const noexcept;

    // Folder-name order: code points; on Windows the lower-case forms, so case is ignored.
    bool name_less(QStringView a, QStringView b) const;
    void sort_names(QStringList& names) const;

    // Shell-style wildcard with "*" as the only special character; case-insensitive on
    // Windows, exact elsewhere.
    bool wildcard_match(QStringView name, QStringView pattern) const;
};

}  // namespace qm
