#include "logs/translations.h"

#include "base/bytesearch.h"
#include "base/charclass.h"
#include "base/folderlisting.h"
#include "base/utf8.h"
#include "logs/chatline.h"
#include "logs/logfilename.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThreadStorage>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

constexpr QByteArrayView TRANSLATED = "Translated:";
constexpr QByteArrayView CLOSE_COLOR = "</color>";
constexpr QByteArrayView OPEN_COLOR = "<color=";
constexpr QLatin1StringView COMBAT_MARKER("(Combatlog)");

struct CombatSpans {
    qsizetype time_end;
    qsizetype character_begin, character_end;
    qsizetype language_begin, language_end;
    qsizetype text_begin, text_end;
};

qsizetype digit_at(QByteArrayView s, qsizetype i) noexcept
{
    if (i >= s.size())
        return 0;
    const Utf8Decoded d = utf8_decode(s.data() + i, s.data() + s.size());
    return d.ok && is_digit(d.value) ? d.length : 0;
}

qsizetype space_run_end(QByteArrayView s, qsizetype i) noexcept
{
    while (const qsizetype w = utf8_space_at(s, i))
        i += w;
    return i;
}

bool is_ascii_letter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// From "Translated:" at t: "Translated:\s+[A-Za-z]+\s+". Each run is greedy, and giving any of
// it back cannot help (the next piece would then start with the wrong kind of character), so
// the language and the start of the text follow from t alone.
bool match_tail(QByteArrayView s, qsizetype t, CombatSpans& out) noexcept
{
    qsizetype i = t + TRANSLATED.size();
    qsizetype j = space_run_end(s, i);
    if (j == i)
        return false;
    i = j;
    while (j < s.size() && is_ascii_letter(s[j]))
        ++j;
    if (j == i)
        return false;
    out.language_begin = i;
    out.language_end = j;
    i = space_run_end(s, j);
    if (i == j)
        return false;
    out.text_begin = i;
    return true;
}

// COMBAT_TRANSLATE_RE on a valid, right-trimmed UTF-8 line, choosing the split that a
// backtracking engine would choose. The lazy text must end at the line's final "</color>".
// The lazy character ends where the first white-space run followed by a fitting
// "Translated:" begins. Only if no such run follows the white space after the colour tag does
// giving back part of that white space matter: with two or more white-space characters before
// a fitting "Translated:", the character becomes the second-to-last of them.
std::optional<CombatSpans> match_combat(QByteArrayView s) noexcept
{
    if (!s.startsWith('[') || !s.endsWith(CLOSE_COLOR))
        return std::nullopt;
    const qsizetype text_end = s.size() - CLOSE_COLOR.size();
    CombatSpans sp{};
    qsizetype i = 1;
    for (int k = 0; k < 5; ++k) {
        if (k == 2) {
            if (i >= s.size() || s[i] != ':')
                return std::nullopt;
            ++i;
            continue;
        }
        const qsizetype d = digit_at(s, i);
        if (d == 0)
            return std::nullopt;
        i += d;
    }
    sp.time_end = i;
    if (i >= s.size() || s[i] != ']')
        return std::nullopt;
    ++i;
    const qsizetype sep = utf8_space_at(s, i);
    if (sep == 0 || !s.sliced(i + sep).startsWith(OPEN_COLOR))
        return std::nullopt;
    i += sep + OPEN_COLOR.size();
    const qsizetype gt = s.indexOf('>', i);
    if (gt <= i)
        return std::nullopt;
    const qsizetype g = gt + 1;
    if (g > text_end)
        return std::nullopt;
    sp.text_end = text_end;

    // The white space after the tag, remembering where its last two characters start.
    qsizetype lead_end = g, last = -1, second_last = -1;
    while (const qsizetype w = utf8_space_at(s, lead_end)) {
        second_last = last;
        last = lead_end;
        lead_end += w;
    }

    const QByteArrayView body = s.first(text_end);
    for (qsizetype from = lead_end + 1;;) {
        const qsizetype t = find_bytes(body, TRANSLATED, from);
        if (t < 0)
            break;
        from = t + 1;
        qsizetype run = t;
        while (run > lead_end) {
            const qsizetype w = utf8_space_before(s, run);
            if (w == 0)
                break;
            run -= w;
        }
        if (run == t || run <= lead_end)
            continue;
        if (match_tail(s, t, sp)) {
            sp.character_begin = lead_end;
            sp.character_end = run;
            return sp;
        }
    }
    if (second_last >= 0 && body.sliced(lead_end).startsWith(TRANSLATED) &&
        match_tail(s, lead_end, sp)) {
        sp.character_begin = second_last;
        sp.character_end = last;
        return sp;
    }
    return std::nullopt;
}

// A translation key's speaker: trimmed and lower-cased.
QString key_speaker(QByteArrayView bytes)
{
    return trimmed_view(decode_utf8(bytes)).toString().toLower();
}

// dirname by the platform's separators.
QString parent_of(const QString& path, const OsConventions& os)
{
    qsizetype sep = path.lastIndexOf(u'/');
    if (os.windows)
        sep = qMax(sep, path.lastIndexOf(u'\\'));
    if (sep < 0)
        return QString();
    QString dir = path.left(sep);
    // A root keeps its separator: "/" or "C:\".
    if (dir.isEmpty() || (os.windows && dir.size() == 2 && dir[1] == u':'))
        dir = path.left(sep + 1);
    return dir;
}

QString name_of(const QString& path, const OsConventions& os)
{
    qsizetype sep = path.lastIndexOf(u'/');
    if (os.windows)
        sep = qMax(sep, path.lastIndexOf(u'\\'));
    return path.sliced(sep + 1);
}

// A time as written ("12:34") stands in nearly every key, and a search result keeps the maps of
// many logs: one copy of each serves them all for the rest of the run. There are at most 10,000.
QString shared_time(const QString& time)
{
    static QMutex mutex;
    static QSet<QString> times;
    QMutexLocker lock(&mutex);
    const auto it = times.constFind(time);
    if (it != times.cend())
        return *it;
    times.insert(time);
    return time;
}

bool is_plain_time(QStringView s) noexcept
{
    const auto digit = [&](qsizetype i) {
        return s[i] >= u'0' && s[i] <= u'9';
    };
    return s.size() == 5 && s[2] == u':' && digit(0) && digit(1) && digit(3) && digit(4);
}

}  // namespace

template <typename Make>
QString SharedStrings::decoded(QHash<QByteArray, QString>& cache, QByteArrayView bytes,
                               const Make& make)
{
    // A log may name a million speakers once each: past this many the bytes are decoded each
    // time rather than kept.
    constexpr qsizetype KEPT_AT_MOST = 4096;
    const auto it = cache.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (it != cache.cend())
        return *it;
    QString made = make();
    share(made);
    if (cache.size() < KEPT_AT_MOST)
        cache.insert(bytes.toByteArray(), made);
    return made;
}

QString SharedStrings::time(QByteArrayView bytes)
{
    return decoded(m_times, bytes, [&] { return decode_utf8(bytes); });
}

QString SharedStrings::speaker(QByteArrayView bytes)
{
    return decoded(m_speakers, bytes, [&] { return key_speaker(bytes); });
}

QString SharedStrings::language(QByteArrayView ascii)
{
    return decoded(m_languages, ascii, [&] { return QString::fromLatin1(ascii); });
}

void SharedStrings::share(QString& s)
{
    const auto it = m_strings.constFind(s);
    if (it != m_strings.cend()) {
        s = *it;
        return;
    }
    if (is_plain_time(s))
        s = shared_time(s);
    m_strings.insert(s);
}

namespace {

// Hands `take` each pair of the combat translation lines in `bytes`, whole lines of a combat
// log, its strings shared.
template <typename Take>
void add_translations(QByteArrayView bytes, const TranslationTimes* only, SharedStrings& shared,
                      const Take& take)
{
    // Most lines of a combat log are no translation: only lines that hold "Translated:" are
    // looked at, found with one pass over all the bytes.
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype hit = find_bytes(bytes, TRANSLATED, from);
        if (hit < 0)
            break;
        const char* start = begin + hit;
        while (start > begin && start[-1] != '\n' && start[-1] != '\r')
            --start;
        const char* const line_end = detail::find_line_end(begin + hit, end);
        if (auto tr =
                parse_combat_translation(QByteArrayView(start, line_end - start), only, &shared)) {
            shared.share(tr->translation.text);
            take(std::move(*tr));
        }
        from = line_end - begin;
    }
}

// Reads each of `files` into `buffer` and hands `take` the pairs of its translation lines.
template <typename Take>
void read_translations(const QStringList& files, const TranslationTimes* only,
                       SharedStrings& shared, QByteArray& buffer, const Take& take)
{
    constexpr qsizetype KEEP_AT_MOST = qsizetype(64) << 20;
    for (const QString& path : files) {
        if (holds_bytes(read_file_bytes(path, buffer)))
            add_translations(buffer, only, shared, take);
        if (buffer.capacity() > KEEP_AT_MOST)
            buffer = QByteArray();
    }
}

// A buffer reused from file to file on each thread, as the chat-log reader does, for callers
// that lend none.
QByteArray& thread_buffer()
{
    static QThreadStorage<QByteArray> buffers;
    return buffers.localData();
}

bool key_less(const TranslationKey& a, const TranslationKey& b) noexcept
{
    if (const int c = QString::compare(a.time, b.time); c != 0)
        return c < 0;
    return QString::compare(a.speaker, b.speaker) < 0;
}

}  // namespace

std::optional<CombatTranslation>
parse_combat_translation(QByteArrayView line, const TranslationTimes* only, SharedStrings* strings)
{
    // Cheap rejections first: most lines of a combat log are no translation.
    if (line.isEmpty() || line.front() != '[')
        return std::nullopt;
    // A time in ASCII digits is the one the full match would read: a translation at a time no
    // shown line has is passed over before the line is looked at further.
    if (only && line.size() > 6 && line[6] == ']') {
        const QByteArrayView time = line.sliced(1, 5);
        if (TranslationTimes::slot_of(time) >= 0 && !only->contains(time))
            return std::nullopt;
    }
    line = utf8_right_trimmed(line);
    if (!line.endsWith(CLOSE_COLOR) || find_bytes(line, TRANSLATED) < 0)
        return std::nullopt;
    QByteArray fixed;
    if (!utf8_is_valid(line)) {
        fixed = sanitized_utf8(line);
        line = fixed;
    }
    const auto sp = match_combat(line);
    if (!sp)
        return std::nullopt;
    const auto part = [&](qsizetype b, qsizetype e) {
        return line.sliced(b, e - b);
    };
    const QByteArrayView time = part(1, sp->time_end);
    if (only && !only->contains(time))
        return std::nullopt;
    CombatTranslation out;
    const QByteArrayView speaker = part(sp->character_begin, sp->character_end);
    const QByteArrayView language = part(sp->language_begin, sp->language_end);
    if (strings) {
        out.key.time = strings->time(time);
        out.key.speaker = strings->speaker(speaker);
    } else {
        out.key.time = decode_utf8(time);
        out.key.speaker = key_speaker(speaker);
    }
    out.translation.language =
        strings ? strings->language(language) : QString::fromLatin1(language);
    out.translation.text = decode_utf8(clean_tags_utf8(part(sp->text_begin, sp->text_end)));
    return out;
}

std::optional<TranslationSource> translation_source(const QString& chatlog_path,
                                                    const OsConventions& os)
{
    const QString name = name_of(chatlog_path, os);
    TranslationSource source;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (const qsizetype n = match_date_at(name, i)) {
            source.date = name.sliced(i, n);
            break;
        }
    }
    if (source.date.isEmpty())
        return std::nullopt;
    const QString folder = parent_of(chatlog_path, os);
    source.folders.append(folder);
    // An edited copy: its combat logs stay in the character folder it was exported from.
    if (chatlog_path.contains(EDITED_LOGS_FOLDER)) {
        QString character = name_of(folder, os);
        character.remove(EDITED_FOLDER_SUFFIX.toString());
        const QString original = os.join(parent_of(parent_of(folder, os), os), character);
        if (QFileInfo(original).isDir())
            source.folders.append(original);
    }
    return source;
}

void TranslationTimes::insert(QByteArrayView time)
{
    const int slot = slot_of(time);
    if (slot < 0)
        m_other.insert(decode_utf8(time));
    else
        insert_slot(slot);
}

int TranslationTimes::slot_of(QStringView time) noexcept
{
    if (time.size() != 5)
        return -1;
    char ascii[5];
    for (qsizetype i = 0; i < 5; ++i) {
        if (time[i].unicode() >= 0x80)
            return -1;
        ascii[i] = char(time[i].unicode());
    }
    return slot_of(QByteArrayView(ascii, 5));
}

bool TranslationTimes::contains(QByteArrayView time) const
{
    const int slot = slot_of(time);
    if (slot < 0)
        return !m_other.isEmpty() && m_other.contains(decode_utf8(time));
    return !m_bits.empty() && (m_bits[size_t(slot / 64)] >> (slot % 64) & 1) != 0;
}

QStringList CombatLogListing::files_of(const TranslationSource& source)
{
    QStringList files;
    for (const QString& folder : source.folders) {
        auto listed = m_folders.find(folder);
        if (listed == m_folders.end()) {
            // Only names that hold the marker can match the patterns below, on any host; a
            // broad search asks for the logs of hundreds of days in the same few folders.
            Folder listing;
            const QString base = folder.isEmpty() ? u"."_s : folder;
            const QString prefix = base.endsWith(u'/') ? base : base + u'/';
            // Names that cannot be decoded name no file that could be opened, and are left out.
            for (const ListedName& entry : list_folder_names(base, {}, COMBAT_MARKER).entries) {
                const QString& name = entry.name;
                const auto index = qint32(listing.entries.size());
                listing.entries.append({name, prefix + name});
                for (qsizetype i = 0; i < name.size(); ++i)
                    if (const qsizetype n = match_date_at(name, i)) {
                        QList<qint32>& holding = listing.by_date[name.sliced(i, n)];
                        if (holding.isEmpty() || holding.constLast() != index)
                            holding.append(index);
                    }
            }
            listed = m_folders.insert(folder, listing);
        }
        // Digits have no case, so every match holds the date as written: the names that do
        // are those under the date.
        const auto holding = listed->by_date.constFind(source.date);
        if (holding == listed->by_date.cend())
            continue;
        const QString logs = u"*(Combatlog)*" + source.date + u"*.log";
        const QString texts = u"*(Combatlog)*" + source.date + u"*.txt";
        QStringList later;
        for (const qint32 index : *holding) {
            const Entry& entry = listed->entries[index];
            if (m_os.wildcard_match(entry.name, logs))
                files.append(entry.path);
            else if (m_os.wildcard_match(entry.name, texts))
                later.append(entry.path);
        }
        files += later;
    }
    return files;
}

KeptTranslations::KeptTranslations(QList<Entry> entries)
    : m_entries(std::move(entries))
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return key_less(a.key, b.key); });
    m_entries.squeeze();
}

KeptTranslations::KeptTranslations(const TranslationMap& map)
    : KeptTranslations([&map] {
        QList<Entry> entries;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            for (const Translation& t : *it)
                entries.append({it.key(), t});
        return entries;
    }())
{}

std::span<const KeptTranslations::Entry>
KeptTranslations::find(const TranslationKey& key) const noexcept
{
    const auto first = std::lower_bound(
        m_entries.cbegin(), m_entries.cend(), key,
        [](const Entry& e, const TranslationKey& k) { return key_less(e.key, k); });
    const auto last =
        std::upper_bound(first, m_entries.cend(), key, [](const TranslationKey& k, const Entry& e) {
            return key_less(k, e.key);
        });
    return {first, last};
}

QList<Translation> KeptTranslations::value(const TranslationKey& key) const
{
    QList<Translation> out;
    for (const Entry& e : find(key))
        out.append(e.translation);
    return out;
}

QList<KeptTranslations::Entry> load_translations_at(const QStringList& files,
                                                    const TranslationTimes& only,
                                                    QByteArray* buffer, SharedStrings* strings)
{
    SharedStrings own;
    QList<KeptTranslations::Entry> entries;
    if (only.isEmpty())
        return entries;
    read_translations(files, &only, strings ? *strings : own, buffer ? *buffer : thread_buffer(),
                      [&entries](CombatTranslation&& tr) {
                          entries.append({std::move(tr.key), std::move(tr.translation)});
                      });
    return entries;
}

void add_translations(QByteArrayView bytes, TranslationMap& map)
{
    SharedStrings shared;
    add_translations(bytes, nullptr, shared, [&map](CombatTranslation&& tr) {
        map[tr.key].append(std::move(tr.translation));
    });
}

TranslationMap load_translations(const TranslationSource& source, const OsConventions& os)
{
    TranslationMap map;
    SharedStrings shared;
    read_translations(
        CombatLogListing(os).files_of(source), nullptr, shared, thread_buffer(),
        [&map](CombatTranslation&& tr) { map[tr.key].append(std::move(tr.translation)); });
    // Most keys hold one translation, in a list that grew room for more.
    for (QList<Translation>& list : map)
        if (list.capacity() > list.size())
            list.squeeze();
    return map;
}

TranslationMap load_combat_translations(const QString& chatlog_path, const OsConventions& os)
{
    const auto source = translation_source(chatlog_path, os);
    if (!source)
        return {};
    return load_translations(*source, os);
}

}  // namespace qm
