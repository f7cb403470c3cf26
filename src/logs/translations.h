#pragma once

#include "base/osconventions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm {

struct Translation {
    QString language;
    QString text;  // markup removed and trimmed; may be empty

    friend bool operator==(const Translation&, const Translation&) = default;
};

// (time as written, speaker trimmed and lower-cased)
struct TranslationKey {
    QString time;
    QString speaker;

    friend bool operator==(const TranslationKey&, const TranslationKey&) = default;
};
inline size_t qHash(const TranslationKey& k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.time, k.speaker);
}

using TranslationMap = QHash<TranslationKey, QList<Translation>>;

// The translations a search result keeps of one log, sorted by key: a result keeps those of
// thousands of logs, and a hash each would reserve kilobytes however few it holds.
class KeptTranslations {
public:
    struct Entry {
        TranslationKey key;
        Translation translation;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    KeptTranslations() = default;
    // Entries in file order; the entries of one key keep their order.
    explicit KeptTranslations(QList<Entry> entries);
    explicit KeptTranslations(const TranslationMap& map);

    bool isEmpty() const noexcept { return m_entries.isEmpty(); }
    // The translations under `key`, in file order: consecutive entries.
    std::span<const Entry> find(const TranslationKey& key) const noexcept;
    QList<Translation> value(const TranslationKey& key) const;
    // Every entry, by key, a key's entries next to each other.
    const QList<Entry>& entries() const noexcept { return m_entries; }

    friend bool operator==(const KeptTranslations&, const KeptTranslations&) = default;

private:
    QList<Entry> m_entries;
};

// Where the translations of one chat log come from: the date in its file name and the folders
// searched for combat logs of that date, in order. Absent when the name holds no date.
struct TranslationSource {
    QString date;
    QStringList folders;

    friend bool operator==(const TranslationSource&, const TranslationSource&) = default;
};
std::optional<TranslationSource> translation_source(const QString& chatlog_path,
                                                    const OsConventions& os);

// The times of the lines a reader of translations will look up: a translation at any other
// time is passed over before its strings are made, which spares a search result's scan the
// many translations of a day that its shown lines do not stand beside.
class TranslationTimes {
public:
    // A time as written in a chat line.
    void insert(QByteArrayView time);
    // A time given by its number (slot_of), which is not -1.
    void insert_slot(int slot)
    {
        if (m_bits.empty())
            m_bits.resize((SLOTS + 63) / 64);
        m_bits[size_t(slot / 64)] |= quint64(1) << (slot % 64);
    }
    // Whether a time as written in a combat line (valid UTF-8) is one of them.
    bool contains(QByteArrayView time) const;
    bool isEmpty() const noexcept { return m_bits.empty() && m_other.isEmpty(); }

    // A time "dd:dd" in ASCII digits as its number below SLOTS; -1 for any other.
    static constexpr int SLOTS = 100 * 100;
    // Inline: asked of every shown line of a search result.
    static int slot_of(QByteArrayView time) noexcept
    {
        if (time.size() != 5)
            return -1;
        const auto* c = reinterpret_cast<const unsigned char*>(time.data());
        const unsigned d0 = c[0] - 48u, d1 = c[1] - 48u, d3 = c[3] - 48u, d4 = c[4] - 48u;
        if (c[2] != ':' || d0 > 9 || d1 > 9 || d3 > 9 || d4 > 9)
            return -1;
        return int((d0 * 10 + d1) * 100 + d3 * 10 + d4);
    }
    // The same of a time as a translation's key holds it, decoded.
    static int slot_of(QStringView time) noexcept;

private:
    std::vector<quint64> m_bits;  // SLOTS bits once the first such time is in
    QSet<QString> m_other;        // any other time, decoded
};

// Finds the combat logs of many sources, listing each folder once.
class CombatLogListing {
public:
    explicit CombatLogListing(const OsConventions& os)
        : m_os(os)
    {}
    // The combat logs that hold the translations of `source`, in reading order: folders in
    // order, in each the ".log" then the ".txt" logs in listing order.
    QStringList files_of(const TranslationSource& source);

private:
    struct Entry {
        QString name;
        QString path;
    };
    // A folder's combat logs, and for each date that stands in their names the ones that hold
    // it, in listing order: a broad search asks for hundreds of days in each folder.
    struct Folder {
        QList<Entry> entries;
        QHash<QString, QList<qint32>> by_date;
    };
    OsConventions m_os;
    QHash<QString, Folder> m_folders;
};

// Times, speakers, languages and many texts repeat across a day's translations, and across the
// days of a search: equal strings share one copy, so that the maps of many keys hold each of
// them once. Not thread-safe: one per thread at a time.
class SharedStrings {
public:
    void share(QString& s);
    // The parts of a key as the parser makes them from their bytes (valid UTF-8), each decoded
    // once: a day's translations name few times, speakers and languages, over and over.
    QString time(QByteArrayView bytes);
    QString speaker(QByteArrayView bytes);  // trimmed and lower-cased
    QString language(QByteArrayView ascii);

private:
    template <typename Make>
    QString decoded(QHash<QByteArray, QString>& cache, QByteArrayView bytes, const Make& make);

    QSet<QString> m_strings;
    QHash<QByteArray, QString> m_times, m_speakers, m_languages;
};

// The pairs at the times `only` holds of the combat translation lines in `files`, in order,
// lines in file order. The files are read into `buffer` where one is given (a scan lends its read
// buffer, so that a thread holds one large buffer, not two); the strings are shared through
// `strings` where one is given (a scan shares them across its logs), else within this call.
QList<KeptTranslations::Entry> load_translations_at(const QStringList& files,
                                                    const TranslationTimes& only,
                                                    QByteArray* buffer = nullptr,
                                                    SharedStrings* strings = nullptr);

// Appends the pairs of the combat translation lines in `bytes` (whole lines of one combat log,
// in file order) to `map`: a log read in pieces gives the map of the log read whole.
void add_translations(QByteArrayView bytes, TranslationMap& map);

// The pairs of every combat translation line in the combat logs of `source`, in order, lines in
// file order.
TranslationMap load_translations(const TranslationSource& source, const OsConventions& os);

// translation_source followed by load_translations; an empty map when there is no date.
TranslationMap load_combat_translations(const QString& chatlog_path, const OsConventions& os);

// One combat translation line, matched by hand against
//   ^\[(?P<time>\d{2}:\d{2})\]\s<color=[^>]+>\s*(?P<character>.+?)\s+Translated:\s+
//   (?P<language>[A-Za-z]+)\s+(?P<text>.*?)</color>\s*$
// `line` is one line without its line end, in any bytes (ill-formed UTF-8 counts as U+FFFD).
// The key's speaker is trimmed and lower-cased, the text cleaned by clean_tags.
struct CombatTranslation {
    TranslationKey key;
    Translation translation;
};
// With `only`, absent as well for a time outside it. The key's strings and the language are
// taken from `strings` where one is given.
std::optional<CombatTranslation> parse_combat_translation(QByteArrayView line,
                                                          const TranslationTimes* only = nullptr,
                                                          SharedStrings* strings = nullptr);

}  // namespace qm
