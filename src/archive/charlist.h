#pragma once

// The character list: which characters each player account has played, gathered from every
// chat log of the character folders, and its export as CSV and HTML.

#include "base/osconventions.h"
#include "base/work.h"
#include "display/resultsrender.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace qm {

// account -> the characters seen with it: names as UTF-8, exactly as parsed (case-sensitive,
// not trimmed), the accounts in code-point order and each account's characters in code-point
// order, which for UTF-8 is plain byte order. Every name lies once in one buffer, so that a map
// of hundreds of thousands of accounts stays a few bytes per name larger than its text, and a
// copy shares the buffer. Read-only once built.
class AccountMap {
public:
    qsizetype size() const noexcept { return _first.isEmpty() ? 0 : _first.size() - 1; }
    bool empty() const noexcept { return size() == 0; }
    QByteArrayView account(qsizetype i) const noexcept { return _name(_first[i]); }
    qsizetype character_count(qsizetype i) const noexcept { return _first[i + 1] - _first[i] - 1; }
    QByteArrayView character(qsizetype i, qsizetype k) const noexcept
    {
        return _name(_first[i] + 1 + k);
    }

private:
    friend class AccountMapBuilder;
    QByteArrayView _name(qsizetype n) const noexcept
    {
        const qsizetype begin = n == 0 ? 0 : _ends[n - 1];
        return QByteArrayView(_text).sliced(begin, _ends[n] - begin);
    }

    QByteArray _text;         // each account's name, then its characters' names, back to back
    QList<qsizetype> _ends;   // where name n ends in _text; it begins where name n - 1 ends
    QList<qsizetype> _first;  // the name of account i; one more entry ends the last account
};

// Gathers (account, character) pairs, in any order and repeated at will, into an AccountMap.
// Each distinct name is kept once while gathering, each distinct pair as two numbers.
class AccountMapBuilder {
public:
    // Both valid UTF-8.
    void add(QByteArrayView account, QByteArrayView character);
    // The map of every pair added; the builder is empty afterwards.
    AccountMap take();

private:
    QHash<QByteArray, quint32> _accounts;
    QHash<QByteArray, quint32> _characters;
    QSet<quint64> _pairs;  // account number << 32 | character number
};

// Every chat log below each folder, ".log" then ".txt" per folder by the log file walk, read
// with the chat-line reader; lines of the Dialog channel are left out. No file is read twice.
// `progress`, when given, counts the chat logs read out of all that the walk found (its total is
// set once the walk is over); once it is cancelled, the walk stops before the next file and the
// map is incomplete.
AccountMap build_account_map(const QStringList& folders, const OsConventions& os,
                             WorkProgress* progress = nullptr);

// The status line while the list is built: "Lade Charakterliste...", and once the chat logs are
// counted (`total` is not 0) "Lade Charakterliste... {done} von {total} Logs".
QString charlist_progress_text(qsizetype done, qsizetype total);

// "{n} Spieler gefunden"
QString charlist_title(const AccountMap& map);

// How many characters of account i its row in the view shows: in order, while the text of the
// names shown stays within VIEW_TEXT_CHARS characters, the first always. Qt lays out a row as
// one paragraph, so a row of a hundred thousand names would hold the GUI thread for seconds.
qsizetype charlist_row_characters(const AccountMap& map, qsizetype i);

// The note that ends a row whose characters are not all shown, and the notice under a view
// that does not show every account, as plain text.
QString charlist_row_note_text(qsizetype left_characters);
QString charlist_cut_notice_text(qsizetype left_accounts);

// The content of the dialog's view: the first `max_rows` accounts, one row each, then the
// notice when accounts were left out; names cut after VIEW_TEXT_CHARS characters. Like the
// other views it holds at most MAX_SHOWN_LINES rows; the export files hold every account. Empty
// for an empty map. The view is filled with exactly the document this markup makes.
QString charlist_view_html(const AccountMap& map, qsizetype max_rows = MAX_SHOWN_LINES);

// The export files' bytes (UTF-8 without byte-order mark). The CSV ends every record with
// CR LF on every system and quotes a field only when it holds a comma, a double quote, CR or
// LF, or when it begins with "=", "+", "-", "@", a tab or CR: such a field is a formula to a
// spreadsheet and gets a leading apostrophe inside its quotes. The HTML is a single line.
QByteArray charlist_csv(const AccountMap& map);
QByteArray charlist_html(const AccountMap& map);

// "Charakterliste {YYYY-MM-DD}" without extension.
QString charlist_file_stem(QDate day);

struct CharlistExport {
    QStringList saved;  // full paths of the files written, with the separators of `os`
    QString error;      // German; empty when both files were written

    bool ok() const noexcept { return error.isEmpty(); }
};

// Writes "Charakterliste {day}.csv" and then ".html" into "_Bearbeitete_Logs/Charakterliste"
// of `base_path`, creating the folders, each file whole or not at all. Stops at the first
// failure; a file written before it stays.
CharlistExport export_charlist(const AccountMap& map, const QString& base_path, QDate day,
                               const OsConventions& os);

// The text of the message box after an export: "Gespeichert:" with both paths on lines of
// their own, or what was saved and why the rest was not.
QString charlist_export_message(const CharlistExport& result);

}  // namespace qm
