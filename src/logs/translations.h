#pragma once

#include "base/osconventions.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// Where the translations of one chat log come from: the date in its file name and the folders
// searched for combat logs of that date, in order. Absent when the name holds no date.
struct TranslationSource {
    QString date;
    QStringList folders;

    friend bool operator==(const TranslationSource&, const TranslationSource&) = default;
};
std::optional<TranslationSource> translation_source(const QString& chatlog_path,
                                                    const OsConventions& os);

// The pairs of every combat translation line in the combat logs of `source`, in order: folders
// in order, in each the ".log" then the ".txt" logs in listing order, lines in file order.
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
std::optional<CombatTranslation> parse_combat_translation(QByteArrayView line);

}  // namespace qm
