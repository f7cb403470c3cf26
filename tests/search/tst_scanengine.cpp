#include "display/resultsrender.h"
#include "logs/chatline.h"
#include "logs/logindex.h"
#include "search/filescan.h"
#include "search/scanengine.h"
#include "search/textmatch.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using namespace qm::test;

namespace {

// ---- The plain algorithm, written independently of the engine's shortcuts ---------------

bool plain_contains(const QString& text, const QString& pattern)
{
    // Compares whole code points rather than UTF-16 units, so a character stored as a surrogate
    // pair counts as one position in both text and term.
    const QList<uint> t = text.toUcs4();
    const QList<uint> p = pattern.toUcs4();
    // An empty term is found in any text, even an empty one; the matching table expects the engine
    // to agree.
    if (p.isEmpty())
        return true;
    // The bound is written as a sum, so a term longer than the text gives no round at all: with 3
    // characters of text and 6 of term, 0 + 6 <= 3 is already false. The sizes are signed, and a
    // subtraction would work as well, but the sum also keeps t[i + k] inside the text.
    for (qsizetype i = 0; i + p.size() <= t.size(); ++i) {
        qsizetype k = 0;
        // Folding goes one code point to one code point, which is why "ss" does not find a sharp s
        // while "k" finds the Kelvin sign.
        while (k < p.size() && fold_case(t[i + k]) == fold_case(p[k]))
            ++k;
        if (k == p.size())
            return true;
    }
    return false;
}

// Where `needle` stands in `haystack` with ASCII letters in either case, byte by byte.
bool plain_ascii_nocase_at(QByteArrayView haystack, qsizetype at, QByteArrayView needle)
{
    // A place too near the end is a plain "no" instead of an error, because the anchor test below
    // asks about places up to and including the end of the text.
    if (at + needle.size() > haystack.size())
        return false;
    // Only the bytes of a to z change, for example 'k' (107) to 'K' (75). Bytes of 0x80 and above
    // stay as they are, so the three UTF-8 bytes of the Kelvin sign never equal "k" here, unlike
    // in plain_contains.
    const auto upper = [](char c) {
        return c >= 'a' && c <= 'z' ? char(c - 32) : c;
    };
    for (qsizetype k = 0; k < needle.size(); ++k)
        if (upper(haystack[at + k]) != upper(needle[k]))
            return false;
    return true;
}

// Gives the lowest byte offset at which the needle stands, or -1, the same convention the engine's
// find_anchor and find_ascii_nocase are held to.
qsizetype plain_find_ascii_nocase(QByteArrayView haystack, QByteArrayView needle)
{
    for (qsizetype at = 0; at + needle.size() <= haystack.size(); ++at)
        if (plain_ascii_nocase_at(haystack, at, needle))
            return at;
    return -1;
}

// The engine's mode for the name the window shows.
SearchMode mode_named(const QString& name)
{
    // value() throws on a name that search_mode_from refuses, so a mistyped mode in a test stops
    // it instead of searching in some other mode.
    return search_mode_from(name).value();
}

// Speaker and message are searched separately, so a term that would begin in the name and end in
// the message is no hit. Every mode name other than "Charakter" and "Text" falls through to
// searching both; callers pass "Alles" for that. The message is searched in message_clean, which
// lets "drachen" match across tags inside the word.
bool plain_line_matches(const ParsedLine& line, const QString& pattern, const QString& mode)
{
    const bool in_char = plain_contains(line.character.toString(), pattern);
    const bool in_text = plain_contains(line.message_clean.toString(), pattern);
    if (mode == u"Charakter")
        return in_char;
    if (mode == u"Text")
        return in_text;
    return in_char || in_text;
}

// The context walk exactly as described: each hit walks both ways until the third change of
// speaker.
QList<qint32> walk_context(const QStringList& speakers, const QList<qint32>& hits)
{
    // The set starts with the hits themselves and absorbs overlaps: two hits close together reach
    // many of the same lines, and each must appear once in the result.
    QSet<qint32> shown(hits.begin(), hits.end());
    for (const qint32 h : hits) {
        for (const int dir : {-1, 1}) {
            // The count and the current speaker start afresh for each direction, so changes met on
            // the way back do not shorten the way forward.
            int changes = 0;
            QString current = speakers[h];
            for (qint32 i = h + dir; i >= 0 && i < speakers.size(); i += dir) {
                // Names are compared exactly, so "Aldric" followed by "aldric" counts as a change.
                // The comparison is with the line just passed and not with the hit's speaker, so
                // someone who returns after an interruption counts as a further change.
                if (speakers[i] != current) {
                    ++changes;
                    current = speakers[i];
                }
                // The check comes before the insert, so the line that brings the change too many
                // is left out while the whole run before it stays. The break ends this direction
                // only.
                if (changes > CONTEXT_EXCHANGES)
                    break;
                shown.insert(i);
            }
        }
    }
    QList<qint32> out(shown.begin(), shown.end());
    // A QSet has no order of its own, and the callers compare the result with ascending line
    // numbers.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<qint32> run_starts_of(const QStringList& speakers)
{
    std::vector<qint32> starts;
    for (qsizetype i = 0; i < speakers.size(); ++i)
        if (i == 0 || speakers[i] != speakers[i - 1])
            starts.push_back(qint32(i));
    return starts;
}

// What the plain algorithm found, with the lines it read for each group.
struct PlainResult {
    // result.hits[k] and lines[k] belong to the same log. A log without hits adds to neither, so k
    // is not an index into the scanned entries.
    ScanResult result;
    QList<ParsedLog> lines;
};

PlainResult plain_scan(const LogEntries& entries, const QString& pattern, const QString& mode)
{
    PlainResult plain;
    ScanResult& result = plain.result;
    for (const LogEntry& entry : entries) {
        const ParsedLog parsed = read_parsed_lines(entry.path);
        HitGroup group;
        QStringList speakers;
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            speakers.append(parsed[i].character.toString());
            if (plain_line_matches(parsed[i], pattern, mode))
                group.hit_indices.append(qint32(i));
        }
        if (group.hit_indices.isEmpty())
            continue;
        group.entry = entry;
        group.show_indices = walk_context(speakers, group.hit_indices.to_list());
        group.translations =
            KeptTranslations(load_combat_translations(entry.path, OsConventions::host()));
        group.spam_indices = detect_dialog_spam(parsed, entry.path);
        QFile file(entry.path);
        if (file.open(QIODevice::ReadOnly))
            group.scanned = fingerprint(file.readAll());
        result.hits.append(group);
        result.files_with_hits.append(entry);
        plain.lines.append(parsed);
    }
    return plain;
}

// Every field of the lines at `indices` (every line without them), for comparing two
// readings of a log.
QStringList fields_of(const ParsedLog& parsed, const std::optional<QList<qint32>>& indices = {})
{
    // The fields of one line are joined with "|" into a single string, so QCOMPARE on two lists
    // names the first line that differs and prints its content.
    QStringList out;
    for (qsizetype k = 0; k < (indices ? indices->size() : parsed.size()); ++k) {
        const ParsedLine l = parsed[indices ? (*indices)[k] : k];
        out << QStringList{l.time.toString(),    l.account.toString(), l.character.toString(),
                           l.channel.toString(), l.message.toString(), l.message_clean.toString()}
                   .join(u'|');
    }
    return out;
}

// Turns a group into one line of text with its path, hits and shown lines. Comparing these texts
// finds a difference and supplies the failure message at the same time.
QString describe(const HitGroup& g)
{
    QStringList hits, shown;
    for (qint32 i : g.hit_indices)
        hits << QString::number(i);
    for (qint32 i : g.show_indices)
        shown << QString::number(i);
    return g.entry.path + u" hits "_s + hits.join(u',') + u" shown "_s + shown.join(u',');
}

void compare_results(const ScanResult& got, const PlainResult& plain, const QString& label)
{
    const ScanResult& want = plain.result;
    QCOMPARE(got.files_with_hits.size(), got.hits.size());
    QStringList g, w;
    for (const HitGroup& h : got.hits)
        g << describe(h);
    for (const HitGroup& h : want.hits)
        w << describe(h);
    if (g != w)
        QFAIL(
            qPrintable(label + u"\nengine:\n"_s + g.join(u'\n') + u"\nplain:\n"_s + w.join(u'\n')));
    QCOMPARE(got.files_with_hits, want.files_with_hits);
    for (qsizetype k = 0; k < got.hits.size(); ++k) {
        const HitGroup& g = got.hits[k];
        const ParsedLog& lines = plain.lines[k];
        // A result keeps the translations of its own shown lines: those the view looks up, and
        // no others.
        QSet<TranslationKey> shown_keys;
        for (const qint32 index : g.show_indices) {
            const ParsedLine line = lines[index];
            const TranslationKey key{line.time.toString(), line.character.toString().toLower()};
            QCOMPARE(g.translations.value(key), want.hits[k].translations.value(key));
            shown_keys.insert(key);
        }
        for (const KeptTranslations::Entry& e : g.translations.entries())
            QVERIFY2(shown_keys.contains(e.key), qPrintable(e.key.time + e.key.speaker));
        QCOMPARE(g.scanned, want.hits[k].scanned);
        // Only shown lines are ever asked about; the log may not be walked past the last.
        for (qsizetype i = 0; i <= g.show_indices.last(); ++i)
            QCOMPARE(g.spam_indices.contains(i), want.hits[k].spam_indices.contains(i));
        QCOMPARE(g.shown_speaker.size(), g.show_indices.size());
        for (qsizetype p = 0; p < g.show_indices.size(); ++p)
            QCOMPARE(g.speaker_of_shown(p).toString(),
                     lines[g.show_indices[p]].character.toString());
        // All shown lines, and the first few as the view's cut asks for them.
        for (const qsizetype count : {g.show_indices.size(), g.show_indices.size() / 2}) {
            const std::optional<ParsedLog> again = read_shown_lines(g, count);
            QVERIFY(again);
            QCOMPARE(fields_of(*again), fields_of(lines, g.show_indices.first(count)));
        }
    }
}

// Builds one line in the log's form, for example "[21:01] [Acct] Bryn: [Talk] bald head" with CR
// LF. The message is a QByteArray, so tests can put raw bytes and markup in it.
QByteArray chat(const char* time, const char* speaker, const char* channel, const QByteArray& msg)
{
    return QByteArray("[") + time + "] [Acct] " + speaker + ": [" + channel + "] " + msg + "\r\n";
}

// Random chat logs full of the cases the shortcuts must respect: markup splitting words,
// letters outside ASCII that fold onto ASCII ones, invalid bytes, Dialog runs, lines that are
// no chat lines, and every kind of line end.
QByteArray random_log(QRandomGenerator& rng)
{
    static const QList<QByteArray> speakers = {
        "Brom", "brom", "Aldric Thorn", "Ærwyn", "Zoë",
        "\xCE\xA3\xCF\x89\xCE\xBA\xCF\x81\xCE\xAC\xCF\x84\xCE\xB7\xCF\x82", "Kai \xE2\x84\xAA",
        "I\xC5\xBF"
        "a",
        // Different bytes, the same name once read: one speaker run.
        "Br\xFFom", "Br\xFEom", "Br\xEF\xBF\xBDom",
        // More speakers than a log's walk keeps facts of at once.
        "Brombeere", "Hagen",
        "Linn\xC3\xA9"
        "a",
        "Ma\xC3\xAB"
        "lle",
        "Tamsin", "Bromwyn", "Eira", "J\xC3\xB6rgen"};
    static const QList<QByteArray> words = {
        "hail", "Ha<b>il", "H<i></i>ail", "<color=#ffcc00>Hail</color>", "ha</color>il",
        "\xE2\x84\xAA"
        "ey",
        "key", "Mi\xC5\xBF\xC5\xBF", "\xC4\xB0sa", "\xC4\xB1sa",
        "stra\xC3\x9F"
        "e",
        "strasse", "<3 you >", "a <<b> c", "x <> y", "\xFF\xFE bad", "\xC3", "Silberquell",
        // Foreign spellings before, after and around the
        // term's rarest letters.
        "\xC5\xBFilberquell", "S\xC4\xB1lberquell",
        "Ei\xC5\xBF"
        "enfau\xC5\xBFt",
        "D<b>r</b>achen", "drachenhort", "B\xC3\xA4r", "b\xC3\x84r", "\xCF\x83\xCE\xA3", "(a*b)",
        "[x].\\", "\xF0\x9F\x90\x89", "<", ">", "K"};
    static const QList<QByteArray> channels = {"Talk", "Party", "Dialog", "Tell", "DIALOG"};
    static const QList<QByteArray> ends = {"\r\n", "\n", "\r", "  \r\n"};
    QByteArray out;
    const int lines = rng.bounded(1, 60);
    for (int i = 0; i < lines; ++i) {
        const int kind = rng.bounded(20);
        if (kind == 0) {
            out += "not a chat line hail\r\n";
            continue;
        }
        QByteArray msg;
        const int nwords = rng.bounded(1, 6);
        for (int w = 0; w < nwords; ++w)
            msg += (w ? " " : "") + words[rng.bounded(words.size())];
        const QByteArray time = QByteArray::number(10 + rng.bounded(10)) + ":" +
                                QByteArray::number(10 + rng.bounded(50));
        out += "[" + time + "] [Acct" + QByteArray::number(rng.bounded(3)) + "] " +
               speakers[rng.bounded(speakers.size())] + ": [" +
               channels[rng.bounded(channels.size())] + "] " + msg + ends[rng.bounded(ends.size())];
    }
    return out;
}

// A day's combat log with translations at the times and of the speakers random_log uses, in
// other cases and with surrounding spaces, between ordinary combat lines.
QByteArray random_combat_log(QRandomGenerator& rng)
{
    static const QList<QByteArray> speakers = {
        "Brom", "BROM", "  brom ", "Aldric Thorn", "\xC3\x86rwyn", "Zo\xC3\xAB", "Br\xFFom"};
    QByteArray out;
    // i counts down and ends up in the text of the translation, so two translations for the same
    // time and speaker still differ, and one that was dropped or swapped shows in the comparison.
    for (int i = rng.bounded(1, 40); i > 0; --i) {
        const QByteArray time = QByteArray::number(10 + rng.bounded(10)) + ":" +
                                QByteArray::number(10 + rng.bounded(50));
        // About a third of the lines are ordinary combat lines without a translation. They name
        // Brom too, so the speaker alone must not be enough to make a line a translation.
        if (rng.bounded(3) == 0)
            out += "[" + time + "] <color=#bfbfbf>Brom attacks Spider : *hit*</color>\r\n";
        else
            out += "[" + time + "] <color=#bfbfbf>" + speakers[rng.bounded(speakers.size())] +
                   " Translated: Elvish hail " + QByteArray::number(i) + "</color>\r\n";
    }
    return out;
}

}  // namespace

class TestScanEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mode_names_data();
    void mode_names();
    void matching_data();
    void matching();
    void repetitive_terms_match_as_the_plain_search();
    void context_worked_example_data();
    void context_worked_example();
    void context_equals_literal_walk();
    void scan_modes_order_and_fields();
    void term_outside_the_searched_field_data();
    void term_outside_the_searched_field();
    void long_run_of_one_speaker();
    void many_speakers_keep_their_translations();
    void engine_equals_plain_algorithm();
    void logs_that_grow_or_change_after_the_scan();
    void bad_input();
    void logs_too_large_are_named_not_cut();
    void foreign_folds_are_all_there();
    void lines_full_of_markup_brackets_data();
    void lines_full_of_markup_brackets();
    void longest_terms_over_repetitive_logs_data();
    void longest_terms_over_repetitive_logs();
};

void TestScanEngine::mode_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");  // -1: none

    QTest::newRow("Charakter") << u"Charakter"_s << int(SearchMode::Character);
    QTest::newRow("Text") << u"Text"_s << int(SearchMode::Text);
    QTest::newRow("Alles") << u"Alles"_s << int(SearchMode::All);
    // Any other text is refused rather than searched as "Alles".
    QTest::newRow("lower case") << u"alles"_s << -1;
    QTest::newRow("the refinement's short label") << u"Char"_s << -1;
    QTest::newRow("English") << u"All"_s << -1;
    QTest::newRow("padded") << u" Text"_s << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestScanEngine::mode_names()
{
    QFETCH(QString, name);
    QFETCH(int, mode);

    const std::optional<SearchMode> got = search_mode_from(name);
    // A refused name becomes -1, so rows for valid and refused names share one column and one
    // comparison.
    QCOMPARE(got ? int(*got) : -1, mode);
}

void TestScanEngine::matching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("case ignored") << u"THORN"_s << u"Aldric Thorn"_s << true;
    // Rows with the Kelvin sign, long s, and the dotted and dotless i pair a character outside
    // ASCII with an ASCII letter. Such text has no ASCII byte at that place, so a search for the
    // ASCII letter's byte alone would miss it.
    QTest::newRow("kelvin sign matches k") << u"k"_s << u"\u212A"_s << true;
    QTest::newRow("k matches kelvin sign") << u"\u212Aey"_s << u"KEY"_s << true;
    QTest::newRow("long s matches s") << u"miss"_s << u"Mi\u017F\u017F"_s << true;
    QTest::newRow("dotted capital I matches i") << u"isa"_s << u"\u0130sa"_s << true;
    QTest::newRow("dotless i matches I") << u"ISA"_s << u"\u0131sa"_s << true;
    // Both directions are listed because a folding that expands sharp s to two letters would make
    // them match, changing the length of the text under the search.
    QTest::newRow("sharp s is not ss") << u"ss"_s << u"stra\u00DFe"_s << false;
    QTest::newRow("ss is not sharp s") << u"\u00DF"_s << u"strasse"_s << false;
    QTest::newRow("capital sharp s matches sharp s") << u"\u1E9E"_s << u"stra\u00DFe"_s << true;
    QTest::newRow("umlaut case") << u"b\u00C4r"_s << u"B\u00E4r"_s << true;
    QTest::newRow("final sigma") << u"\u03A3"_s << u"\u03C2"_s << true;
    // Together with the next two rows this fixes that a term is plain text: as a regular
    // expression, "a.c" would match "abc".
    QTest::newRow("dot is literal") << u"a.c"_s << u"abc"_s << false;
    QTest::newRow("star is literal") << u"(a*b)"_s << u"x (A*B) y"_s << true;
    QTest::newRow("backslash and brackets") << u"[x].\\"_s << u"[X].\\"_s << true;
    QTest::newRow("outside the BMP") << u"\U0001F409"_s << u"a \U0001F409 b"_s << true;
    QTest::newRow("empty pattern matches all") << QString() << u"anything"_s << true;
    QTest::newRow("longer than text") << u"abcdef"_s << u"abc"_s << false;
    // The term is one character longer than the text and every character agrees, so only the
    // length decides.
    QTest::newRow("ten thousand characters")
        << QString(10000, u'a') << QString(9999, u'a') << false;
}

void TestScanEngine::matching()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // The engine searches the UTF-8 bytes of a log while plain_contains takes a QString, so the
    // same text goes to each in its own form.
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(FoldedPattern(pattern).matches(QUtf8StringView(utf8)), found);
    // The plain search is held to the same table, since the random tests use its answer as the
    // truth.
    QCOMPARE(plain_contains(text, pattern), found);
}

// Terms that repeat themselves, short and long, over texts that repeat the same pieces: where
// a partial match fails, the search must go on from the right place and never skip a match.
void TestScanEngine::repetitive_terms_match_as_the_plain_search()
{
    // The fixed seed gives the same 3000 pairs of term and text on each run, so a label printed by
    // a failure can be found again.
    QRandomGenerator rng(1977);
    // Pieces with letters in both cases, characters outside ASCII that fold onto each other
    // or onto ASCII (the Kelvin sign onto "k"), and one that is two UTF-16 units.
    const QList<QStringList> alphabets = {{u"a"_s, u"b"_s},
                                          {u"a"_s, u"A"_s, u"ab"_s, u"aab"_s},
                                          {u"\u00e4"_s, u"\u00c4"_s, u"\u00f6"_s},
                                          {u"k"_s, u"\u212A"_s, u"K"_s, u"\u00e4k"_s},
                                          {u"\U0001F409"_s, u"x"_s, u"\u00df"_s}};
    // Each round draws one alphabet and builds term and text from the same period, which makes
    // long partial matches common. Entirely random text would nearly always fail on the first
    // characters and never test how the search goes on.
    for (int round = 0; round < 3000; ++round) {
        const QStringList& pieces = alphabets[rng.bounded(alphabets.size())];
        const auto word = [&](int n) {
            QStringList w;
            for (int i = 0; i < n; ++i)
                w += pieces[rng.bounded(pieces.size())];
            return w;
        };
        // A period repeated to a length on either side of the point where long terms are
        // searched otherwise, now and then with one piece changed. Pieces stay whole, so that
        // no character is cut in two.
        const QStringList period = word(rng.bounded(1, 4));
        // Adds whole periods until the length is reached, so the result can run past it: a period
        // of 3 pieces asked for 4 gives 6. Lengths are counted in pieces, and a piece may hold up
        // to three characters.
        const auto repeated = [&](int at_least) {
            QStringList out;
            while (out.size() < at_least)
                out += period;
            return out;
        };
        QStringList pattern_pieces = repeated(rng.bounded(1, 90));
        if (rng.bounded(2))
            pattern_pieces[rng.bounded(pattern_pieces.size())] = word(1).front();
        QStringList text_pieces = repeated(rng.bounded(1, 200));
        // In about one round of three the term itself is put into the text, at any place including
        // both ends, so that matches stay frequent even for long or altered terms.
        if (rng.bounded(3) == 0) {
            const qsizetype at = rng.bounded(text_pieces.size() + 1);
            text_pieces = text_pieces.first(at) + pattern_pieces + text_pieces.sliced(at);
        }
        // This comes after the insertion and may spoil the very match just planted, leaving a near
        // miss. No expected answer is noted for that reason; the plain search decides.
        if (rng.bounded(2))
            text_pieces[rng.bounded(text_pieces.size())] = word(1).front();
        const QString pattern = pattern_pieces.join(QString());
        const QString text = text_pieces.join(QString());
        const FoldedPattern folded(pattern);
        const QByteArray utf8 = text.toUtf8();
        const QString label = pattern + u" in "_s + text;
        QVERIFY2(folded.matches(QUtf8StringView(utf8)) == plain_contains(text, pattern),
                 qPrintable(label));
        // Terms with characters left outside ASCII after folding have no byte anchor to test. A
        // term written with the Kelvin sign can still pass, since it folds to "k".
        if (!folded.ascii())
            continue;
        // The byte searches behind an ASCII term: the first place, and places asked about in
        // ascending order, close together or further apart than the term is long.
        QByteArray anchor;
        // Each folded character of an ASCII term fits in one byte, so the cast loses nothing and
        // the anchor is the whole term in folded form.
        for (const char32_t c : folded.folded())
            anchor += char(c);
        QCOMPARE(folded.ascii_anchor(), QByteArrayView(anchor));
        const qsizetype first = plain_find_ascii_nocase(utf8, anchor);
        QCOMPARE(folded.find_anchor(utf8), first);
        QCOMPARE(find_ascii_nocase(utf8, anchor), first);
        // The scan object carries what was learned from one question to the next, so it belongs to
        // one term and one text and is made anew for each round.
        FoldedPattern::AnchorScan scan;
        // Starts at 0, 1 or 2 and moves on by 1 to 3 or by 1 to 119 bytes. The last place may
        // equal the size of the text, where the answer must be false because the anchor is not
        // empty.
        for (qsizetype at = rng.bounded(3); at <= utf8.size();
             at += rng.bounded(2) ? rng.bounded(1, 4) : rng.bounded(1, 120))
            QVERIFY2(folded.anchor_at(utf8, at, scan) == plain_ascii_nocase_at(utf8, at, anchor),
                     qPrintable(label + u" at "_s + QString::number(at)));
    }
}

void TestScanEngine::context_worked_example_data()
{
    QTest::addColumn<QList<qint32>>("hits");
    QTest::addColumn<QList<qint32>>("shown");
    QTest::newRow("hit at 5") << QList<qint32>{5} << QList<qint32>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("hits at 5 and 9")
        << QList<qint32>{5, 9} << QList<qint32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // At the first and last line one direction has nowhere to go, and the other still gets its
    // full share of changes.
    QTest::newRow("hit at 0") << QList<qint32>{0} << QList<qint32>{0, 1, 2, 3};
    QTest::newRow("hit at 10") << QList<qint32>{10} << QList<qint32>{8, 9, 10};
}

void TestScanEngine::context_worked_example()
{
    QFETCH(QList<qint32>, hits);
    QFETCH(QList<qint32>, shown);
    const QStringList speakers = {u"Bryn"_s,   u"Cora"_s,   u"Cora"_s,   u"Dain"_s,
                                  u"Aldric"_s, u"Aldric"_s, u"Aldric"_s, u"Cora"_s,
                                  u"Dain"_s,   u"Cora"_s,   u"Bryn"_s};
    QCOMPARE(context_lines(run_starts_of(speakers), qint32(speakers.size()), hits).to_list(),
             shown);
    QCOMPARE(walk_context(speakers, hits), shown);
}

void TestScanEngine::context_equals_literal_walk()
{
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 2000; ++round) {
        const int n = rng.bounded(1, 40);
        const int voices = rng.bounded(1, 5);
        QStringList speakers;
        for (int i = 0; i < n; ++i)
            speakers << QString(QChar(u'A' + rng.bounded(voices)));
        QList<qint32> hits;
        for (int i = 0; i < n; ++i)
            if (rng.bounded(6) == 0)
                hits << i;
        if (hits.isEmpty())
            hits << rng.bounded(n);
        const QList<qint32> want = walk_context(speakers, hits);
        const QList<qint32> got =
            context_lines(run_starts_of(speakers), qint32(speakers.size()), hits).to_list();
        if (got != want)
            QFAIL(qPrintable(u"speakers "_s + speakers.join(QString()) + u" differ"_s));
    }
}

void TestScanEngine::scan_modes_order_and_fields()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(u"Aldric/Aldric (Chatlog) 2024-03-15.log"_s);
    const QString b = dir.filePath(u"Aldric/Aldric (Chatlog) 2024-03-16.log"_s);
    const QString c = dir.filePath(u"Aldric/Aldric (Chatlog) 2024-03-17.log"_s);
    write_file(a, chat("21:00", "Reginald", "Talk", "nothing") +
                      chat("21:01", "Bryn", "Talk", "bald head"));
    write_file(b, chat("21:00", "Bryn", "Talk", "none here"));
    write_file(c, chat("21:00", "Aldric", "Dialog", "hi") +
                      chat("21:01", "Bryn", "Talk", "Ha<b>ld</b>"));
    write_file(dir.filePath(u"Aldric/Aldric (Combatlog) 2024-03-17.log"_s),
               "[21:01] <color=#bfbfbf>Bryn Translated: Elvish Ald</color>\r\n");
    const LogEntries entries = {{a, u"Aldric"_s, u"2024-03-15"_s},
                                {b, u"Aldric"_s, u"2024-03-16"_s},
                                {c, u"Aldric"_s, u"2024-03-17"_s}};

    const ScanResult by_char =
        scan_entries(entries, u"ald"_s, SearchMode::Character, OsConventions::host());
    // The results keep the order of the entries, with hits[k] belonging to files_with_hits[k]:
    // index 1 is the third log here, because the second has no hit.
    QCOMPARE(by_char.files_with_hits, (LogEntries{entries[0], entries[2]}));
    QCOMPARE(by_char.hits[0].hit_indices.to_list(), QList<qint32>{0});
    QCOMPARE(by_char.hits[1].hit_indices.to_list(), QList<qint32>{0});

    const ScanResult by_text =
        scan_entries(entries, u"ald"_s, SearchMode::Text, OsConventions::host());
    QCOMPARE(by_text.files_with_hits, (LogEntries{entries[0], entries[2]}));
    QCOMPARE(by_text.hits[0].hit_indices.to_list(), QList<qint32>{1});
    QCOMPARE(by_text.hits[1].hit_indices.to_list(), QList<qint32>{1});  // joined across the markup
    QVERIFY(by_text.hits[1].spam_indices.contains(0));
    QVERIFY(!by_text.hits[1].spam_indices.contains(1));
    const TranslationKey key{u"21:01"_s, u"bryn"_s};
    QCOMPARE(by_text.hits[1].translations.value(key).size(), 1);

    const ScanResult by_all =
        scan_entries(entries, u"ald"_s, SearchMode::All, OsConventions::host());
    QCOMPARE(by_all.hits[0].hit_indices.to_list(), (QList<qint32>{0, 1}));

    QVERIFY(scan_entries(entries, u"zwergenbart"_s, SearchMode::All, OsConventions::host())
                .hits.isEmpty());
    QVERIFY(
        scan_entries({}, u"x"_s, SearchMode::All, OsConventions::host()).files_with_hits.isEmpty());
}

// The screen stops at the term wherever its bytes stand; only where they stand in the mode's
// field is the line a hit, and a line whose first place is elsewhere may still hit further on.
void TestScanEngine::term_outside_the_searched_field_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("in the account")
        << QByteArray("[21:00] [Silberquell] Bryn: [Talk] nichts") << u"silberquell"_s;
    QTest::newRow("in the account, then the message")
        << QByteArray("[21:00] [Silberquell] Bryn: [Talk] nach Silberquell") << u"silberquell"_s;
    QTest::newRow("in the channel")
        << QByteArray("[21:00] [Acct] Bryn: [Silberquell] nichts") << u"silberquell"_s;
    QTest::newRow("in the time") << QByteArray("[21:00] [Acct] Bryn: [Talk] um 21") << u"21:00"_s;
    QTest::newRow("from the speaker into the channel")
        << QByteArray("[21:00] [Acct] Bryn: [Talk] Bryn: [Talk") << u"bryn: [talk"_s;
    QTest::newRow("in the speaker, then the message")
        << QByteArray("[21:00] [Acct] Brom: [Talk] brom") << u"brom"_s;
    QTest::newRow("in the white space before the message")
        << QByteArray("[21:00] [Acct] Bryn: [Talk]   x  y") << u" x"_s;
    QTest::newRow("the message's first word")
        << QByteArray("[21:00] [Acct] Bryn: [Talk]  xy") << u"xy"_s;
    QTest::newRow("in a tagged message")
        << QByteArray("[21:00] [Acct] Bryn: [Talk] <i>Silberquell</i>") << u"silberquell"_s;
}

void TestScanEngine::term_outside_the_searched_field()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, pattern);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"A/A (Chatlog) 2024-03-15.log"_s);
    // A hit before the line, so that the line is decided by the walk, which starts there.
    write_file(path, chat("20:59", "Cora", "Talk", "vor " + pattern.toUtf8() + " nach") + line +
                         "\r\n" + chat("21:01", "Cora", "Talk", "danach"));
    const LogEntries entries = {{path, u"A"_s, u"2024-03-15"_s}};
    for (const QString& mode : {u"Charakter"_s, u"Text"_s, u"Alles"_s}) {
        compare_results(scan_entries(entries, pattern, mode_named(mode), OsConventions::host()),
                        plain_scan(entries, pattern, mode), mode);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestScanEngine::long_run_of_one_speaker()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"C/C (Chatlog) 2024-01-01.log"_s);
    QByteArray log =
        chat("20:00", "Bryn", "Talk", "before") + chat("20:00", "Cora", "Talk", "before") +
        chat("20:00", "Dain", "Talk", "before") + chat("20:00", "Aldric", "Talk", "found it");
    // With the line that holds the hit, Aldric's run is 501 lines long. Context is measured in
    // changes of speaker and not in lines, so the run may not be cut short.
    for (int i = 0; i < 500; ++i)
        log += chat("20:01", "Aldric", "Talk", "more");
    log += chat("20:02", "aldric", "Talk", "other case") + chat("20:02", "Bryn", "Talk", "x") +
           chat("20:02", "Cora", "Talk", "beyond");
    write_file(path, log);
    const ScanResult r = scan_entries({{path, u"C"_s, u"2024-01-01"_s}}, u"found"_s,
                                      SearchMode::Text, OsConventions::host());
    QCOMPARE(r.hits.size(), 1);
    const QList<qint32> shown = r.hits[0].show_indices.to_list();
    // Cora and Dain before; the whole run of 501 lines; "aldric" is another speaker, then Bryn.
    QCOMPARE(shown.first(), 1);
    QCOMPARE(shown.last(), 3 + 501 + 1);
    QCOMPARE(shown.size(), 2 + 501 + 2);
}

// A log where every line has a speaker of its own, far more than a log usually has: the
// translations of the last speakers are found as those of the first.
void TestScanEngine::many_speakers_keep_their_translations()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"M/M (Chatlog) 2024-07-01.log"_s);
    QByteArray log, combat;
    for (int i = 0; i < 600; ++i) {
        const QByteArray speaker = "Sprecher " + QByteArray::number(i);
        // Minutes in ASCII digits, and now and then in Arabic-Indic ones ("21:04").
        const QByteArray time =
            i % 7 == 6 ? QByteArray("\xD9\xA2\xD9\xA1:\xD9\xA0\xD9\xA4")
                       : QByteArray::number(10 + i % 14) + ":" + QByteArray::number(10 + i % 50);
        log += "[" + time + "] [Acct] " + speaker + ": [Talk] " + (i % 3 ? "hail" : "nothing") +
               "\r\n";
        // Most speakers have a translation, some at another minute than they spoke.
        if (i % 4 != 3)
            combat += "[" + (i % 5 ? time : QByteArray("09:59")) + "] <color=#bfbfbf>" +
                      speaker.toUpper() + " Translated: Elvish t" + QByteArray::number(i) +
                      "</color>\r\n";
    }
    write_file(path, log);
    write_file(dir.filePath(u"M/M (Combatlog) 2024-07-01.log"_s), combat);
    const LogEntries entries = {{path, u"M"_s, u"2024-07-01"_s}};
    for (const auto& [mode, pattern] :
         {std::pair{u"Text"_s, u"hail"_s}, std::pair{u"Charakter"_s, u"sprecher 5"_s},
          std::pair{u"Alles"_s, u"9"_s}}) {
        const ScanResult got =
            scan_entries(entries, pattern, mode_named(mode), OsConventions::host());
        compare_results(got, plain_scan(entries, pattern, mode), mode);
        QCOMPARE(got.hits.size(), 1);
        // Shown in every mode, far past the first speakers: one at a plain minute, one not.
        const KeptTranslations& found = got.hits[0].translations;
        QCOMPARE(found.value({u"19:57"_s, u"sprecher 597"_s}).size(), 1);
        QCOMPARE(found.value({u"\u0662\u0661:\u0660\u0664"_s, u"sprecher 594"_s}).size(), 1);
    }
}

// The view takes a result's shape from its groups: what the logs would give when read again,
// their stamps as they are now. Returns how many lines have translations.
qsizetype compare_shape_with_logs(const HitGroups& hits, const QString& label)
{
    const std::optional<ResultShape> read = shape_of(hits);
    const ResultShape scanned = shape_left_by_scan(hits);
    if (!read || read->groups.size() != hits.size() || scanned.groups.size() != hits.size()) {
        QTest::qFail(qPrintable(label + u": no shape of every group"_s), __FILE__, __LINE__);
        return 0;
    }
    qsizetype translated = 0;
    for (qsizetype g = 0; g < hits.size(); ++g) {
        const ResultShape::Group& want = read->groups[g];
        const ResultShape::Group& got = scanned.groups[g];
        if (got.translated != want.translated || got.stamp != want.stamp || want.changed) {
            QTest::qFail(qPrintable(label + u": shape of "_s + hits[g].entry.path), __FILE__,
                         __LINE__);
            return 0;
        }
        translated += got.translated.size();
    }
    return translated;
}

void TestScanEngine::engine_equals_plain_algorithm()
{
    QTemporaryDir dir;
    QRandomGenerator rng(4711);
    LogEntries entries;
    for (int f = 0; f < 120; ++f) {
        const QString day = u"2024-05-%1"_s.arg(1 + f % 28, 2, 10, QChar(u'0'));
        const QString folder = u"Char%1"_s.arg(f % 4);
        const QString path =
            dir.filePath(folder + u"/Char (Chatlog) "_s + day + u" #%1.log"_s.arg(f));
        // Some long logs, where a speaker's search finds enough lines to be decided by the walk.
        QByteArray log = random_log(rng);
        for (int more = f % 10 == 0 ? 10 : 0; more > 0; --more)
            log += random_log(rng);
        write_file(path, log);
        if (f % 5 == 0)
            write_file(dir.filePath(folder + u"/Char (Combatlog) "_s + day + u".log"_s),
                       random_combat_log(rng));
        entries.append({path, folder, day});
    }
    const QStringList patterns = {u"hail"_s,    u"HAIL"_s,       u"key"_s,         u"miss"_s,
                                  u"isa"_s,     u"ss"_s,         u"\u00DF"_s,      u"b\u00E4r"_s,
                                  u"\u03C3"_s,  u"brom"_s,       u"a c"_s,         u"<3"_s,
                                  u"drachen"_s, u"\uFFFD"_s,     u"(a*b)"_s,       u"il"_s,
                                  u"k"_s,       u"\U0001F409"_s, u"zwergenbart"_s, u"Silberquell"_s,
                                  u"\u212Ai"_s, u"\u00E6rwyn"_s, u"y>"_s,          u"eisenfaust"_s};
    qsizetype translated = 0;
    for (const QString& mode : {u"Charakter"_s, u"Text"_s, u"Alles"_s}) {
        for (const QString& pattern : patterns) {
            const QString label = mode + u" / "_s + pattern;
            const ScanResult got =
                scan_entries(entries, pattern, mode_named(mode), OsConventions::host());
            compare_results(got, plain_scan(entries, pattern, mode), label);
            translated += compare_shape_with_logs(got.hits, label);
            if (QTest::currentTestFailed())
                return;
        }
    }
    // The fixture gives translations to show.
    QVERIFY(translated > 100);
}

// The groups keep line numbers; their lines are read again later. A log the game appended to
// gives the lines the scan saw; one that was cut, rewritten or removed gives none, never others.
void TestScanEngine::logs_that_grow_or_change_after_the_scan()
{
    QTemporaryDir dir;
    QRandomGenerator rng(815);
    LogEntries entries;
    for (int f = 0; f < 90; ++f) {
        const QString path = dir.filePath(u"C/C (Chatlog) 2024-06-01 #%1.log"_s.arg(f));
        write_file(path, random_log(rng));
        entries.append({path, u"C"_s, u"2024-06-01"_s});
    }
    for (const QString& mode : {u"Charakter"_s, u"Text"_s, u"Alles"_s}) {
        const ScanResult got =
            scan_entries(entries, u"a"_s, mode_named(mode), OsConventions::host());
        const PlainResult plain = plain_scan(entries, u"a"_s, mode);
        compare_results(got, plain, mode);
        // With more than 30 hits each of the five changes below happens to at least six logs; a
        // scan that found little would otherwise let the test pass almost untested.
        QVERIFY(got.hits.size() > 30);
        enum Change { Grown, SameSizeOtherBytes, Cut, Removed, Untouched };
        QList<Change> changes;
        for (qsizetype k = 0; k < got.hits.size(); ++k) {
            const QString path = got.hits[k].entry.path;
            QFile file(path);
            // The log is read to its end before it is changed, so the position stands at the end
            // and a write appends. The file closes when the round ends, so all changes are
            // complete before any log is read again.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const Change change = Change(k % 5);
            changes.append(change);
            switch (change) {
            case Grown:
                file.write(random_log(rng));
                break;
            case SameSizeOtherBytes:
                // Flips one bit in one byte: the size stays equal, and only the content can tell
                // that the log is another.
                bytes[rng.bounded(bytes.size())] ^= 0x20;
                // Going back to the start makes the write replace the old bytes; from the end it
                // would append and turn this case into growth.
                file.seek(0);
                file.write(bytes);
                break;
            case Cut:
                // One byte less is the smallest cut, and it must be noticed even if no shown line
                // lies near the end. The log cannot be empty, since it had a hit.
                file.resize(bytes.size() - 1);
                break;
            case Removed:
                file.remove();
                break;
            case Untouched:
                break;
            }
        }
        for (qsizetype k = 0; k < got.hits.size(); ++k) {
            const QList<qint32> shown = got.hits[k].show_indices.to_list();
            const std::optional<ParsedLog> again = read_shown_lines(got.hits[k], shown.size());
            const bool same = changes[k] == Grown || changes[k] == Untouched;
            QCOMPARE(again.has_value(), same);
            // Growth may add lines after the old ones but must not move the shown numbers, so the
            // lines read now are compared with those parsed before the change.
            if (same)
                QCOMPARE(fields_of(*again), fields_of(plain.lines[k], shown));
        }
        // Fresh logs for the next mode.
        QRandomGenerator again(815);
        // The generator starts from the seed used at the beginning and goes through the entries in
        // the same order, so every log gets its first content back and removed ones exist again.
        for (const LogEntry& e : std::as_const(entries))
            write_file(e.path, random_log(again));
    }
}

// The characters outside ASCII that fold onto ASCII, found by going through every code point.
void TestScanEngine::foreign_folds_are_all_there()
{
    QList<char32_t> want;
    // Surrogates are left out because they are halves of UTF-16 pairs and no characters. Going
    // upwards means that foreign_folds() must list its characters in ascending order and without
    // duplicates to be equal.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c)
        if ((c < 0xD800 || c > 0xDFFF) && fold_case(c) < 0x80)
            want.append(c);
    QList<char32_t> got;
    for (const ForeignFold& f : foreign_folds())
        got.append(f.code_point);
    QCOMPARE(got, want);
    QVERIFY(want.contains(0x212A));  // the Kelvin sign, at least, is one
}

void TestScanEngine::bad_input()
{
    QTemporaryDir dir;
    const QString real = dir.filePath(u"A/A (Chatlog) 2024-01-01.log"_s);
    write_file(real, chat("20:00", "Bryn", "Talk", "([*\\.])"));
    // A file that does not exist and a directory stand before the real log, so the scan has to
    // pass over both and still reach the third entry.
    LogEntries entries = {
        {dir.filePath(u"A/gone (Chatlog) 2024-01-01.log"_s), u"A"_s, u"2024-01-01"_s},
        {dir.filePath(u"A"_s), u"A"_s, u"2024-01-01"_s},
        {real, u"A"_s, u"2024-01-01"_s}};
    const ScanResult r =
        scan_entries(entries, u"([*\\.])"_s, SearchMode::Text, OsConventions::host());
    QCOMPARE(r.files_with_hits, LogEntries{entries[2]});
    QVERIFY(scan_entries(entries, QString(10000, u'x'), SearchMode::All, OsConventions::host())
                .hits.isEmpty());

    // Thousands of empty files.
    for (int i = 0; i < 3000; ++i) {
        const QString p = dir.filePath(u"E/E (Chatlog) 2024-01-01 %1.log"_s.arg(i));
        write_file(p, QByteArray());
        entries.append({p, u"E"_s, u"2024-01-01"_s});
    }
    QCOMPARE(
        scan_entries(entries, u"bryn"_s, SearchMode::Character, OsConventions::host()).hits.size(),
        1);

    WorkProgress cancelled;
    // The flag is set before the scan begins, so the result is empty although the same search has
    // just found one log.
    cancelled.cancelled = true;
    QVERIFY(
        scan_entries(entries, u"bryn"_s, SearchMode::Character, OsConventions::host(), &cancelled)
            .hits.isEmpty());
}

// A log beyond what can be read whole is not searched in its first 4 GiB as if that were all of
// it: the result names it, and it has no hits, not even in its readable part.
void TestScanEngine::logs_too_large_are_named_not_cut()
{
    QTemporaryDir dir;
    const QString small = dir.filePath(u"A/A (Chatlog) 2024-01-01.log"_s);
    const QString huge = dir.filePath(u"A/A (Chatlog) 2024-01-02.log"_s);
    write_file(small, chat("20:00", "Bryn", "Talk", "silberquell"));
    write_file(huge, chat("20:00", "Bryn", "Talk", "silberquell"));
    {
        // Sparse, with a last line beyond 4 GiB.
        QFile f(huge);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Moves past the end and writes there; the gap reads as zero bytes and takes up little
        // disk space where the file system supports sparse files.
        QVERIFY(f.seek(READ_LIMIT + 10));
        QVERIFY(f.write("\n" + chat("21:00", "Bryn", "Talk", "zuletzt")) > 0);
    }
    const LogEntries entries = {
        {small, u"A"_s, u"2024-01-01"_s},
        {dir.filePath(u"A/gone (Chatlog) 2024-01-03.log"_s), u"A"_s, u"2024-01-03"_s},
        {huge, u"A"_s, u"2024-01-02"_s}};
    // The first term stands at the start of the huge log and the second only beyond the limit.
    // Neither may give a hit there, and the log is named both times, while the file that does not
    // exist is not reported as too large.
    for (const QString& term : {u"silberquell"_s, u"zuletzt"_s}) {
        const ScanResult r = scan_entries(entries, term, SearchMode::Text, OsConventions::host());
        QCOMPARE(r.too_large, LogEntries{entries[2]});
        QCOMPARE(r.files_with_hits, term == u"zuletzt" ? LogEntries{} : LogEntries{entries[0]});
    }
}

// Lines made of hundreds of thousands of "<": looking for the ">" that ends each would take
// minutes for a term that is not there; the screening must stay linear.
void TestScanEngine::lines_full_of_markup_brackets_data()
{
    QTest::addColumn<QByteArray>("message");
    // At this size, work that grows with the square of the length means some 10^11 steps, so a
    // slow path shows as a test that does not end in reasonable time.
    constexpr int N = 400000;
    QTest::newRow("only <") << QByteArray(N, '<');
    QTest::newRow("< and one > at the end") << QByteArray(N, '<') + "x>y";
    QTest::newRow("a run of tags") << "x" + QByteArray("<b>").repeated(N / 3) + "y";
    QTest::newRow("letters between <") << QByteArray("a<").repeated(N / 2);
}

void TestScanEngine::lines_full_of_markup_brackets()
{
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"L/L (Chatlog) 2024-01-01.log"_s);
    write_file(path,
               chat("20:00", "Bryn", "Talk", message) + chat("20:01", "Cora", "Talk", "xy z"));
    const LogEntries entries = {{path, u"L"_s, u"2024-01-01"_s}};
    // "Charakter" is left out because the brackets stand in the message, which that mode does not
    // search.
    for (const QString& mode : {u"Text"_s, u"Alles"_s}) {
        QVERIFY(scan_entries(entries, u"zwergenbart"_s, mode_named(mode), OsConventions::host())
                    .hits.isEmpty());
        // "xy" joins across the run of tags in the third row; "z" only stands in the last line.
        const ScanResult r =
            scan_entries(entries, u"xy"_s, mode_named(mode), OsConventions::host());
        QCOMPARE(r.hits.size(), 1);
        const bool joined = QTest::currentDataTag() == QByteArray("a run of tags");
        QCOMPARE(r.hits[0].hit_indices.to_list(),
                 joined ? (QList<qint32>{0, 1}) : QList<qint32>{1});
    }
}

// The longest terms the field takes over lines that repeat nearly all of them: a search that
// compares the term anew at every start of such a line takes minutes. Each line misses the term
// by one character, and a last line holds it.
void TestScanEngine::longest_terms_over_repetitive_logs_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("line");
    // Two halves and the one character between them make 2 * 16383 + 1 = 32767.
    constexpr int HALF = 16383;  // a term of 32,767 characters
    const QString ae(HALF, u'\u00e4');
    QTest::newRow("o umlaut amid a umlauts")
        << ae + u"\u00f6"_s + ae << QString(2 * HALF + 9000, u'\u00e4');
    // The line has one umlaut fewer before its "x" than the term asks for, so lining up the "x"
    // fails only at the far end of the comparison. Searching for the rare ASCII letter first is
    // not enough to reject it cheaply.
    QTest::newRow("ASCII letter amid a umlauts")
        << ae + u"x"_s + ae
        << QString(HALF - 1, u'\u00e4') + u"x"_s + QString(HALF + 9000, u'\u00e4');
    // The doubled "a" in the middle is the only break in the pattern: a search agrees for 16383
    // characters before it fails, and the next start two characters on does the same.
    QTest::newRow("ASCII that repeats")
        << u"ab"_s.repeated(HALF / 2) + u"aa"_s + u"ab"_s.repeated(HALF / 2)
        << u"ab"_s.repeated(HALF + 4000);
    // Here the tags separate the letters in the raw bytes, so the term has to be compared with the
    // text as it reads without markup.
    QTest::newRow("tags between a umlauts")
        << u"x"_s + u"\u00e4\u00f6"_s.repeated(HALF) << u"\u00e4<b>"_s.repeated(20000);
}

void TestScanEngine::longest_terms_over_repetitive_logs()
{
    QFETCH(QString, term);
    QFETCH(QString, line);
    QVERIFY(term.size() <= 32767);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"L/L (Chatlog) 2024-01-01.log"_s);
    QByteArray log;
    for (int i = 0; i < 12; ++i)
        log += chat("20:00", "Bryn", "Talk", line.toUtf8());
    write_file(path, log + chat("20:01", "Cora", "Talk", term.toUtf8()));
    const LogEntries entries = {{path, u"L"_s, u"2024-01-01"_s}};
    for (const QString& mode : {u"Text"_s, u"Alles"_s}) {
        const ScanResult r = scan_entries(entries, term, mode_named(mode), OsConventions::host());
        QCOMPARE(r.hits.size(), 1);
        QCOMPARE(r.hits[0].hit_indices.to_list(), QList<qint32>{12});
    }
}

// Supplies main() with a QCoreApplication and no GUI, so the tests run without a display. The
// include after it is needed because a class with Q_OBJECT that is defined in a .cpp has its
// generated code compiled in here.
QTEST_GUILESS_MAIN(TestScanEngine)
#include "tst_scanengine.moc"
