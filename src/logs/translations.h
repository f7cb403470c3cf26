#pragma once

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
std::optional<TranslationSource> translation_source(const QString& chatlog_path);

TranslationMap load_translations(const TranslationSource& source);

// translation_source followed by load_translations; an empty map when there is no date.
TranslationMap load_combat_translations(const QString& chatlog_path);

}  // namespace qm
