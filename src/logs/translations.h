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

// The keys a reader of translations will look up. A map loaded for them holds nothing else,
// which keeps a search result small and spares building entries nobody reads.
class TranslationKeys {
public:
    // The number under which `speaker` (lower-cased) is inserted.
    qint32 speaker_number(const QString& speaker);
    // `time` as written in the chat line (valid UTF-8), the speaker by its number.
    void insert(QByteArrayView time, qint32 speaker);
    bool contains(const TranslationKey& key) const;
    // A cheap first test on a time as written ("12:34"): false only when no key has that time.
    bool may_have_time(QByteArrayView time) const noexcept;
    // The room the keys take beside the speakers' names, from the containers' capacities.
    qsizetype held_bytes() const noexcept;

    // A time "dd:dd" in ASCII digits as its number below TIMES; -1 for any other.
    static constexpr int TIMES = 100 * 100;
    static int time_slot(QStringView time) noexcept;
    static int time_slot(QByteArrayView time) noexcept;

private:
    // A result may show most lines of many logs: a key with a time "dd:dd" in ASCII digits is
    // kept as one bit among its speaker's, at the time's number. Those bits cost 1.25 KB a
    // speaker, which the few dozen speakers of a log repay; a log may also hold a million
    // speakers of one line each, so past the first DENSE_SPEAKERS a key is one number in a hash.
    static constexpr int WORDS = (TIMES + 63) / 64;
    static constexpr qint32 DENSE_SPEAKERS = 64;
    static qsizetype bit_of(qint32 speaker, int slot) noexcept
    {
        return qsizetype(speaker) * WORDS * 64 + slot;
    }
    static qint64 sparse_key(qint32 speaker, int slot) noexcept
    {
        return qint64(speaker) * TIMES + slot;
    }
    static bool has_bit(const std::vector<quint64>& bits, qsizetype at) noexcept
    {
        return qsizetype(bits.size()) * 64 > at && (bits[size_t(at / 64)] >> (at % 64) & 1) != 0;
    }

    QHash<QString, qint32> m_speaker_ids;
    // WORDS words of time bits per speaker number below DENSE_SPEAKERS, up to the last speaker
    // with such a key.
    std::vector<quint64> m_pairs;
    QSet<qint64> m_sparse;                     // sparse_key of the other speakers' keys
    QSet<std::pair<QString, qint32>> m_other;  // keys with any other time, by speaker number
    // The times of m_pairs and m_sparse; allocated with the first one, so that an empty set is
    // small.
    std::vector<quint64> m_times;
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

private:
    QSet<QString> m_strings;
};

// The pairs under `only` of the combat translation lines in `files`, in order, lines in file
// order. The files are read into `buffer` where one is given (a scan lends its read buffer, so
// that a thread holds one large buffer, not two); the strings are shared through `strings` where
// one is given (a scan shares them across its logs), else within this call.
KeptTranslations load_kept_translations(const QStringList& files, const TranslationKeys& only,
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
// With `only`, absent as well for a key outside it.
std::optional<CombatTranslation> parse_combat_translation(QByteArrayView line,
                                                          const TranslationKeys* only = nullptr);

}  // namespace qm
