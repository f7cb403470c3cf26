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

// When a character of an account was played: the chat logs it speaks in, and the first and the
// last day among those logs whose name holds a calendar day (log_name_day). Days are Julian day
// numbers, 0 for none, so that a map of hundreds of thousands of characters grows by twelve bytes
// a character.
struct PlayedDays {
    qint32 first = 0;
    qint32 last = 0;
    quint32 logs = 0;

    QDate first_day() const { return first == 0 ? QDate() : QDate::fromJulianDay(first); }
    QDate last_day() const { return last == 0 ? QDate() : QDate::fromJulianDay(last); }
};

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
    // Character k of account i is pair _first[i] - i + k: the names less the accounts before it.
    PlayedDays days(qsizetype i, qsizetype k) const noexcept { return _days[_first[i] - i + k]; }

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
    QList<PlayedDays> _days;  // per character, in the order of the names
};

// Gathers (account, character) pairs, in any order and repeated at will, into an AccountMap.
// Each distinct name is kept once while gathering, each distinct pair as two numbers with its
// days.
class AccountMapBuilder {
public:
    // The pairs added from now on come from one more chat log of `day` (invalid: a name without
    // a calendar day). Pairs added before any log count no log.
    void start_log(QDate day);
    // Both valid UTF-8.
    void add(QByteArrayView account, QByteArrayView character);
    // The map of every pair added; the builder is empty afterwards.
    AccountMap take();

private:
    QHash<QByteArray, quint32> _accounts;
    QHash<QByteArray, quint32> _characters;
    struct Gathered {
        PlayedDays days;
        quint32 last_log = 0;  // the log that last counted the pair
    };
    QHash<quint64, Gathered> _pairs;  // account number << 32 | character number
    quint32 _log = 0;                 // logs started, 0 before the first
    qint32 _day = 0;                  // the current log's Julian day, 0 for none
};

// Every chat log below each folder, ".log" then ".txt" per folder by the log file walk; of its
// chat lines, as the chat-line reader finds them, only the account and the character are taken,
// names read as the reader reads them (an ill-formed sequence as U+FFFD). Lines of the Dialog
// channel are left out. No file is read twice; the logs are read on the scan's threads.
// Each character's days are those of the chat logs it speaks in, taken from their names.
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

// After a character's name in the view: " (12 Logs, 03.01.2023–17.11.2024)", one day once when
// first and last are the same, no days when no log named one, nothing without a log.
QString charlist_days_text(const PlayedDays& days);

// How many characters of account i its row in the view shows: in order, while the text of the
// names shown and their days stays within VIEW_TEXT_CHARS characters, the first always. Qt lays out
// a row as one paragraph, so a row of a hundred thousand names would hold the GUI thread for
// seconds.
qsizetype charlist_row_characters(const AccountMap& map, qsizetype i);

// The note that ends a row whose characters are not all shown, and the notice under a view
// that does not show every account, as plain text.
QString charlist_row_note_text(qsizetype left_characters);
QString charlist_cut_notice_text(qsizetype left_accounts);

// A rich-text view holds several kilobytes per row, so the character list's view shows at most
// this many accounts; the export files hold every account.
inline constexpr qsizetype MAX_SHOWN_LINES = 50000;

// The content of the dialog's view: the first `max_rows` accounts, one row each, then the
// notice when accounts were left out; names cut after VIEW_TEXT_CHARS characters. Empty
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
