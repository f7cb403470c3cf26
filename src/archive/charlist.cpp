/*
 * Collects which characters each account spoke as in the chat logs of some folders, and writes the
 * result as a view, a CSV file or an HTML page. build_account_map lists the logs, reads them in
 * parallel into one LogPairs each, and then feeds these on one thread to AccountMapBuilder. The
 * builder needs start_log before the pairs of each log whose days are to count; its take() sorts
 * the names, packs them into an AccountMap and empties the gathered names and pairs. The view and
 * both exports only read that finished map.
 */
#include "archive/charlist.h"

#include "archive/export.h"
#include "archive/filewrite.h"
#include "base/buffers.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/logfilename.h"
#include "logs/logindex.h"
#include "logs/spam.h"
#include "logs/textview.h"
#include "search/speakernumbers.h"

#include <QDir>
#include <QThreadStorage>

#include <algorithm>
#include <string_view>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

constexpr char HTML_HEAD[] =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"UTF-8\"><style>"
    "body{background:#0b0e16;color:#e6e6e6;font-family:Georgia,serif;padding:2em;}"
    "h1{color:#ffe066;}table{border-collapse:collapse;width:100%;}th{text-align:left;"
    "color:#ffe066;border-bottom:1px solid #2d3748;padding:.4em 1em .4em 0;}"
    "td{padding:.35em 1em .35em 0;vertical-align:top;border-bottom:1px solid #1a202c;}"
    ".account{color:#5dd8ff;font-weight:bold;white-space:nowrap;}.chars{line-height:1.8;}"
    "</style></head><body><h1>Charakterliste</h1><table><tr><th>Spieler</th>"
    "<th>Charaktere</th></tr>";

// A spreadsheet runs a cell that begins with one of these as a formula.
bool starts_formula(QByteArrayView field)
{
    // The test for empty comes first because front() needs at least one byte; an empty field is no
    // formula.
    return !field.isEmpty() && QByteArrayView("=+-@\t\r").contains(field.front());
}

// Names come from other players' chat lines, so a field that a spreadsheet would run as a
// formula gets a leading apostrophe, which shows it as text, and is quoted; any other field is
// quoted only when it must be.
void append_csv_field(QByteArray& out, QByteArrayView utf8)
{
    // The field =A1 is written as "'=A1", and a"b as "a""b": inside quotes a quote is doubled, so
    // that it does not end the field.
    const bool formula = starts_formula(utf8);
    if (!formula && !utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
        !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

qsizetype char_count(QByteArrayView utf8)
{
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which is the
    // number of code points in valid text: Bär has four bytes and counts 3.
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Code-point order of valid UTF-8 is the order of its bytes taken as unsigned numbers, which is
// how a string view of char compares.
bool utf8_less(QByteArrayView a, QByteArrayView b)
{
    return std::string_view(a.data(), size_t(a.size())) <
           std::string_view(b.data(), size_t(b.size()));
}

// The numbers of `names` ranked by code-point order of the names.
QList<quint32> ranks(const QHash<QByteArray, quint32>& names, QList<QByteArrayView>& sorted)
{
    // Turns numbers given in order of first appearance into sorted places. With Zed as 0 and Amy
    // as 1, sorted becomes Amy, Zed and rank becomes 1, 0. The numbers must run from 0 without
    // gaps, as number_of gives them, since they index rank. The views in sorted point into the
    // keys of names, which must outlive them.
    QList<std::pair<QByteArrayView, quint32>> order;
    order.reserve(names.size());
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        order.append({QByteArrayView(it.key()), it.value()});
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return utf8_less(a.first, b.first); });
    QList<quint32> rank(order.size());
    sorted.resize(order.size());
    for (qsizetype r = 0; r < order.size(); ++r) {
        rank[order[r].second] = quint32(r);
        sorted[r] = order[r].first;
    }
    return rank;
}

// The number of `name` in `names`, given the next one when it is new.
quint32 number_of(QHash<QByteArray, quint32>& names, QByteArrayView name)
{
    // A raw-data key looks the name up without copying it.
    const auto it = names.constFind(QByteArray::fromRawData(name.data(), name.size()));
    if (it != names.cend())
        return *it;
    // The size before the insertion is the next free number, so the numbers stay without gaps.
    const auto number = quint32(names.size());
    // The stored key needs its own copy of the bytes; the raw-data key above would still point at
    // the caller's memory.
    names.insert(name.toByteArray(), number);
    return number;
}

// The distinct (account, character) pairs of one chat log outside the Dialog channel, as valid
// UTF-8: the names one after the other, account then character.
struct LogPairs {
    // The pair Max and Aria gives the text MaxAria with the ends 3 and 7, so each pair adds two
    // ends.
    QByteArray text;
    QList<qsizetype> ends;  // where name n ends in text
};

// Takes the two names of each chat line from its bytes, without parsing the rest: the list needs
// no message, and a log has few speakers, each of whom says much.
class PairWalk final : public ChatLineSink {
public:
    explicit PairWalk(LogPairs& out)
        : m_out(out)
    {}

    bool add(const RawChatLine& raw) override
    {
        const ChatLineSpans& sp = raw.spans;
        // Dialog lines are the game's non-player characters speaking to the player: their
        // speakers are not the account's characters. The channel alone decides, as for spam; a
        // release in the log viewer changes nothing here.
        if (is_dialog_channel(QUtf8StringView(field(raw, sp.channel_begin, sp.channel_end))))
            return true;
        const QByteArrayView account = field(raw, sp.account_begin, sp.account_end);
        const QByteArrayView character = field(raw, sp.character_begin, sp.character_end);
        // A speaker with several lines in a row is settled by this comparison, without a hash
        // lookup. The flag covers the first line, when m_last is still empty and a line with two
        // empty names could pass for a repeat.
        if (m_any && same_bytes(account, m_last.first) && same_bytes(character, m_last.second))
            return true;
        m_any = true;
        // Set also for pairs already in m_seen, so that the next line is compared with the one
        // directly before it.
        m_last = {account, character};
        if (m_seen.contains(m_last))
            return true;
        m_seen.insert(m_last);
        // Pairs are told apart by their raw bytes, so two ill-formed names that become the same
        // text can give one pair twice. The builder still counts the log once for that pair.
        for (const QByteArrayView name : {account, character}) {
            // The reader turns ill-formed bytes into U+FFFD; names read the same here.
            if (raw.non_ascii && !utf8_is_valid(name))
                append_sanitized_utf8(m_out.text, name);
            else
                m_out.text += name;
            m_out.ends.append(m_out.text.size());
        }
        return true;
    }

private:
    static QByteArrayView field(const RawChatLine& raw, qsizetype begin, qsizetype end)
    {
        return raw.line.sliced(begin, end - begin);
    }

    LogPairs& m_out;
    bool m_any = false;
    std::pair<QByteArrayView, QByteArrayView> m_last;
    // The views copy no bytes, so the walked lines must stay in place as long as the walk is used.
    // read_log_pairs therefore makes a new walk for each log.
    QSet<std::pair<QByteArrayView, QByteArrayView>> m_seen;
};

LogPairs read_log_pairs(const QString& path)
{
    // One buffer per thread, reused from log to log, as the reader keeps its own.
    static QThreadStorage<QByteArray> buffers;
    QByteArray& buffer = buffers.localData();
    LogPairs pairs;
    if (holds_bytes(read_file_bytes(path, buffer))) {
        PairWalk walk(pairs);
        walk_chat_lines(buffer, walk);
    }
    // Comes after the walk, whose views must not lose their bytes; the names in pairs are copies
    // and do not depend on the buffer.
    let_go_if_huge(buffer);
    return pairs;
}

}  // namespace

void AccountMapBuilder::start_log(QDate day)
{
    // A new number for each log lets add() tell whether a pair was already counted in the current
    // one.
    ++_log;
    // Day 0 stands for a log without a valid date.
    _day = day.isValid() ? qint32(day.toJulianDay()) : 0;
}

void AccountMapBuilder::add(QByteArrayView account, QByteArrayView character)
{
    const quint64 a = number_of(_accounts, account);
    // The account number fills the upper 32 bits of the key and the character number the lower 32:
    // account 2 with character 5 gives 0x200000005. The lookup creates a missing pair, so a pair
    // added before any start_log is still listed, with no logs counted.
    Gathered& pair = _pairs[a << 32 | number_of(_characters, character)];
    if (_log == 0 || pair.last_log == _log)
        return;
    pair.last_log = _log;
    // Counted before the day is looked at, so a log without a date adds to the number of logs but
    // leaves the span of days alone.
    ++pair.days.logs;
    if (_day == 0)
        return;
    // A first day of 0 means none yet and has to be tested, as no real day would be below it. The
    // last day needs no such test, since any real day is above 0. Logs may therefore come in any
    // order.
    if (pair.days.first == 0 || _day < pair.days.first)
        pair.days.first = _day;
    pair.days.last = std::max(pair.days.last, _day);
}

AccountMap AccountMapBuilder::take()
{
    QList<QByteArrayView> accounts;
    QList<QByteArrayView> characters;
    const QList<quint32> account_rank = ranks(_accounts, accounts);
    const QList<quint32> character_rank = ranks(_characters, characters);
    // Ranked pairs sort by account, then character: the map's order.
    QList<std::pair<quint64, PlayedDays>> pairs;
    pairs.reserve(_pairs.size());
    // Each key's two numbers are exchanged for their ranks, so that comparing the new keys as
    // plain integers compares the account names first and the character names second.
    for (auto it = _pairs.cbegin(); it != _pairs.cend(); ++it)
        pairs.append(
            {quint64(account_rank[it.key() >> 32]) << 32 | character_rank[it.key() & 0xFFFFFFFFu],
             it->days});
    _pairs = {};
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    AccountMap map;
    // Adds up the exact size of the packed text: a character's name once for each account that has
    // it, an account's name once.
    qsizetype text_size = 0;
    for (const auto& pair : std::as_const(pairs))
        text_size += characters[pair.first & 0xFFFFFFFFu].size();
    for (const QByteArrayView account : std::as_const(accounts))
        text_size += account.size();
    map._text.reserve(text_size);
    map._ends.reserve(accounts.size() + pairs.size());
    map._first.reserve(accounts.size() + 1);
    map._days.reserve(pairs.size());
    const auto add_name = [&map](QByteArrayView name) {
        map._text += name;
        map._ends.append(map._text.size());
    };
    // Account A with x and y and account B with z become the text AxyBz, the ends 1 to 5 and the
    // firsts 0, 3, 5. Each first is the index in _ends of an account's own name, with its
    // characters right behind it; _days has entries for the characters only.
    for (qsizetype p = 0; p < pairs.size(); ++p) {
        const quint32 account = pairs[p].first >> 32;
        if (p == 0 || account != pairs[p - 1].first >> 32) {
            map._first.append(map._ends.size());
            add_name(accounts[account]);
        }
        add_name(characters[pairs[p].first & 0xFFFFFFFFu]);
        map._days.append(pairs[p].second);
    }
    // The closing entry gives the last account an end like the others, whose end is the next
    // account's first. An empty map gets none.
    if (!map._first.isEmpty())
        map._first.append(map._ends.size());
    // The names may go only now: until the loop above had copied them, accounts and characters
    // were views into these keys.
    _accounts = {};
    _characters = {};
    return map;
}

AccountMap build_account_map(const QStringList& folders, const OsConventions& os,
                             WorkProgress* progress)
{
    const auto stop = [progress] {
        return progress && progress->stopped();
    };
    // The walk only lists folders; gathering the chat logs first gives the progress its total.
    QStringList chat_logs;
    QList<QDate> days;
    // Keeps a log that the walks meet twice, as with a folder given twice, from being read and
    // counted twice.
    QSet<QString> listed;
    for (const QString& folder : folders) {
        // Asked before each folder; a stop during the listing gives an empty map.
        if (stop())
            return {};
        for (const QStringView ext : {QStringView(u".log"), QStringView(u".txt")}) {
            walk_log_files(folder, ext, os, [&](const QString& path, const QString& name) {
                const auto parsed_name = parse_log_filename(name);
                if (!parsed_name || parsed_name->logtype != u"Chatlog" || listed.contains(path))
                    return;
                listed.insert(path);
                chat_logs.append(path);
                // Appended together with the path, so that days[n] belongs to chat_logs[n] when
                // the logs are gathered.
                days.append(log_name_day(parsed_name->date));
            });
        }
    }
    if (progress)
        progress->total = chat_logs.size();

    // The logs are read on every core; their pairs are gathered in the order of the walk.
    std::vector<LogPairs> pairs(size_t(chat_logs.size()));
    parallel_for(chat_logs.size(), progress, [&](qsizetype n) {
        // Each log writes to its own slot, so the threads need no lock. A log that cannot be read,
        // or that a stop leaves out, keeps an empty slot and adds no pair.
        pairs[size_t(n)] = read_log_pairs(chat_logs[n]);
        if (progress)
            progress->step();
    });
    AccountMapBuilder gathered;
    for (qsizetype n = 0; n < chat_logs.size(); ++n) {
        gathered.start_log(days[n]);
        const LogPairs& log = pairs[size_t(n)];
        // Steps from pair to pair: the account begins where the previous character ended. For
        // MaxAria with the ends 3 and 7, the account is bytes 0 to 3 and the character bytes 3 to
        // 7.
        for (qsizetype k = 0; k + 1 < log.ends.size(); k += 2) {
            const qsizetype begin = k == 0 ? 0 : log.ends[k - 1];
            const QByteArrayView text(log.text);
            gathered.add(text.sliced(begin, log.ends[k] - begin),
                         text.sliced(log.ends[k], log.ends[k + 1] - log.ends[k]));
        }
    }
    return gathered.take();
}

QString charlist_progress_text(qsizetype done, qsizetype total)
{
    // Without a total there is nothing to count against; folders without any chat log end up here
    // too.
    if (total == 0)
        return u"Lade Charakterliste..."_s;
    return u"Lade Charakterliste... %1 von %2 Logs"_s.arg(done).arg(total);
}

QString charlist_title(const AccountMap& map)
{
    return u"%1 Spieler gefunden"_s.arg(map.size());
}

QString charlist_days_text(const PlayedDays& days)
{
    // The empty text tells charlist_view_html to leave out the grey span altogether.
    if (days.logs == 0)
        return {};
    QString text = days.logs == 1 ? u" (1 Log"_s : u" (%1 Logs"_s.arg(days.logs);
    // A first day of 0 means that none of the logs had a date, so only their number is shown. A
    // single day is written once, not as a span.
    if (days.first != 0) {
        const QString format = u"dd.MM.yyyy"_s;
        text += u", "_s + days.first_day().toString(format);
        if (days.last != days.first)
            text += u"\u2013"_s + days.last_day().toString(format);
    }
    return text + u')';
}

qsizetype charlist_row_characters(const AccountMap& map, qsizetype i)
{
    const qsizetype count = map.character_count(i);
    qsizetype used = 0;
    for (qsizetype k = 0; k < count; ++k) {
        // A name counts for at most VIEW_TEXT_CHARS, the limit that charlist_view_html passes on
        // when it writes the name; the text with the days counts in full.
        used += std::min(char_count(map.character(i, k)), VIEW_TEXT_CHARS) +
                charlist_days_text(map.days(i, k)).size();
        // The first character is shown however long it is, so a row with characters is not left
        // bare. With a limit of 100 and lengths of 60, 30 and 20, the sum reaches 110 at the
        // third, and 2 are shown.
        if (k > 0 && used > VIEW_TEXT_CHARS)
            return k;
    }
    return count;
}

QString charlist_row_note_text(qsizetype left_characters)
{
    return u"[%1 weitere Charakter(e) nicht angezeigt]"_s.arg(left_characters);
}

QString charlist_cut_notice_text(qsizetype left_accounts)
{
    return u"Anzeige gekürzt: %1 weitere Spieler nicht angezeigt. Der Export (CSV + HTML) "
           u"enthält alle."_s.arg(left_accounts);
}

QString charlist_view_html(const AccountMap& map, qsizetype max_rows)
{
    // The limits on rows and on characters per row apply to this view alone; charlist_csv and
    // charlist_html go through the whole map.
    const qsizetype rows = std::min(map.size(), max_rows);
    QByteArray out;
    for (qsizetype i = 0; i < rows; ++i) {
        out += "<div style=\"padding:4px 0;border-bottom:1px solid #1a202c;\"><span "
               "style=\"color:#5dd8ff;font-weight:bold;\">";
        append_log_text(out, map.account(i), VIEW_TEXT_CHARS);
        out += "</span>&nbsp;&nbsp;";
        const qsizetype shown = charlist_row_characters(map, i);
        for (qsizetype k = 0; k < shown; ++k) {
            if (k > 0)
                out += " &middot; ";
            out += "<span style=\"color:#e6e6e6\">";
            append_log_text(out, map.character(i, k), VIEW_TEXT_CHARS);
            out += "</span>";
            const QString days = charlist_days_text(map.days(i, k));
            if (!days.isEmpty()) {
                out += "<span style=\"color:#6b7280;\">";
                append_html_esc(out, days.toUtf8());
                out += "</span>";
            }
        }
        if (shown < map.character_count(i)) {
            out += " &middot; <span style=\"color:#c8a84b;font-style:italic;\">";
            append_html_esc(out, charlist_row_note_text(map.character_count(i) - shown).toUtf8());
            out += "</span>";
        }
        out += "</div>";
    }
    if (rows < map.size()) {
        out += "<div style=\"color:#c8a84b;padding:8px 0;\">";
        append_html_esc(out, charlist_cut_notice_text(map.size() - rows).toUtf8());
        out += "</div>";
    }
    return QString::fromUtf8(out);
}

QByteArray charlist_csv(const AccountMap& map)
{
    QByteArray out = "Spieler,Charaktere\r\n";
    QByteArray characters;
    for (qsizetype i = 0; i < map.size(); ++i) {
        append_csv_field(out, map.account(i));
        out += ',';
        characters.clear();
        for (qsizetype k = 0; k < map.character_count(i); ++k) {
            if (k > 0)
                characters += " | ";
            characters += map.character(i, k);
        }
        // The names are joined first and escaped as one field, so the test for a formula looks at
        // the start of the first name, and one pair of quotes encloses the whole list.
        append_csv_field(out, characters);
        out += "\r\n";
    }
    return out;
}

// Like the CSV, the page lists the names alone, without the numbers of logs and the days that the
// view adds.
QByteArray charlist_html(const AccountMap& map)
{
    QByteArray out = HTML_HEAD;
    for (qsizetype i = 0; i < map.size(); ++i) {
        out += "<tr><td class=\"account\">";
        append_html_esc(out, map.account(i));
        out += "</td><td class=\"chars\">";
        for (qsizetype k = 0; k < map.character_count(i); ++k) {
            if (k > 0)
                out += " &middot; ";
            append_html_esc(out, map.character(i, k));
        }
        out += "</td></tr>";
    }
    // Closes the table, body and document that HTML_HEAD opened.
    out += "</table></body></html>";
    return out;
}

QString charlist_file_stem(QDate day)
{
    // The name depends on the day alone, so two exports on one day use the same file names.
    return u"Charakterliste "_s + day.toString(u"yyyy-MM-dd");
}

CharlistExport export_charlist(const AccountMap& map, const QString& base_path, QDate day,
                               const OsConventions& os)
{
    CharlistExport out;
    if (base_path.isEmpty()) {
        out.error = u"Kein Log-Ordner geladen."_s;
        return out;
    }
    const QString dir = join_io_path(
        join_io_path(QDir::fromNativeSeparators(base_path), EDITED_LOGS_FOLDER), u"Charakterliste");
    // The folder has to exist before the files are written; when it cannot be made, nothing is
    // saved and the reason is returned.
    if (const auto why = make_folder(dir, os)) {
        out.error = *why;
        return out;
    }
    const QString stem = charlist_file_stem(day);
    // Both contents are complete before the first file is written.
    const std::pair<QString, QByteArray> files[] = {
        {join_io_path(dir, QString(stem + u".csv"_s)), charlist_csv(map)},
        {join_io_path(dir, QString(stem + u".html"_s)), charlist_html(map)},
    };
    for (const auto& [path, bytes] : files) {
        // The first failure ends the export, but a file written before it stays in saved. A result
        // can thus hold a saved CSV together with the error for the HTML file.
        if (const auto why = write_whole_file(path, bytes, os)) {
            out.error = *why;
            return out;
        }
        out.saved.append(display_path(path, os));
    }
    return out;
}

QString charlist_export_message(const CharlistExport& result)
{
    QString text;
    if (!result.saved.isEmpty())
        text = u"Gespeichert:\n"_s + result.saved.join(u'\n');
    if (result.ok())
        return text;
    // The blank line is added only when saved files are listed above it, for an export that failed
    // half-way.
    if (!text.isEmpty())
        text += u"\n\n"_s;
    return text + u"Nicht gespeichert:\n"_s + result.error;
}

}  // namespace qm
