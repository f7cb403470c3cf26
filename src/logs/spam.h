#pragma once

#include "logs/parsedlog.h"

#include <QBitArray>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <utility>

namespace qm {

// The indices of one file's Dialog-spam lines. One bit per line keeps it small even for
// files that are mostly Dialog.
class SpamSet {
public:
    SpamSet() = default;
    explicit SpamSet(qsizetype line_count)
        : m_bits(line_count)
    {}

    bool contains(qsizetype index) const noexcept
    {
        return index >= 0 && index < m_bits.size() && m_bits.testBit(index);
    }
    void insert(qsizetype index);
    qsizetype count() const noexcept { return m_bits.count(true); }
    bool isEmpty() const noexcept { return count() == 0; }

private:
    QBitArray m_bits;
};

// The run-long set of (path, line index) pairs released from the spam rule. It only grows;
// every test and addition is serialised, since scan workers read it while the GUI thread adds.
class SessionWhitelist {
public:
    void add(const QString& path, qsizetype index);
    bool contains(const QString& path, qsizetype index) const;
    // The released lines of one file, for testing many lines of it under one lock.
    QSet<qsizetype> lines_of(const QString& path) const;

private:
    mutable QReadWriteLock m_lock;
    QSet<std::pair<QString, qsizetype>> m_pairs;
};

extern SessionWhitelist SESSION_WHITELIST;

// True when the channel, Unicode lower-cased, is exactly "dialog".
bool is_dialog_channel(QUtf8StringView channel) noexcept;

SpamSet detect_dialog_spam(const ParsedLog& parsed_lines, const QString& file_path = QString());

}  // namespace qm
