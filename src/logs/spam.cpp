#include "logs/spam.h"

namespace qm {

SessionWhitelist SESSION_WHITELIST;

void SpamSet::insert(qsizetype index)
{
    if (index < 0)
        return;
    if (index >= m_bits.size())
        m_bits.resize(index + 1);
    m_bits.setBit(index);
}

void SessionWhitelist::add(const QString& path, qsizetype index)
{
    QWriteLocker lock(&m_lock);
    m_pairs.insert({path, index});
}

bool SessionWhitelist::contains(const QString& path, qsizetype index) const
{
    QReadLocker lock(&m_lock);
    return m_pairs.contains({path, index});
}

QSet<qsizetype> SessionWhitelist::lines_of(const QString& path) const
{
    QSet<qsizetype> lines;
    QReadLocker lock(&m_lock);
    for (const auto& [file, index] : m_pairs)
        if (file == path)
            lines.insert(index);
    return lines;
}

// Lower-casing maps only A-Z and a few non-ASCII letters onto ASCII letters: U+212A KELVIN SIGN
// onto "k" and U+0130 onto "i" followed by U+0307. Neither can yield exactly "dialog", so the
// channel must be those six ASCII letters in any case.
bool is_dialog_channel(QUtf8StringView channel) noexcept
{
    static constexpr char dialog[] = "dialog";
    if (channel.size() != 6)
        return false;
    for (qsizetype i = 0; i < 6; ++i) {
        const char c = channel.data()[i];
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (lower != dialog[i])
            return false;
    }
    return true;
}

SpamSet detect_dialog_spam(const ParsedLog& parsed_lines, const QString& file_path)
{
    SpamSet spam(parsed_lines.size());
    const QSet<qsizetype> released = SESSION_WHITELIST.lines_of(file_path);
    for (qsizetype i = 0; i < parsed_lines.size(); ++i) {
        if (is_dialog_channel(parsed_lines.line(i).channel) && !released.contains(i))
            spam.insert(i);
    }
    return spam;
}

}  // namespace qm
