/*
 * Turns search hits or one whole log into rows of formatted text that are written only when asked
 * for. A build pass first lays down a flat list of small references, one per row, holding the kind
 * of row and where its line is found; row() then writes the text of a single reference through a
 * BlockWriter. References are appended in ascending order, which the binary searches from a line
 * to its row rely on. ResultsRows reads the log lines of a hit group when they are needed and
 * keeps a few groups in _read, while LogRows carries its parsed log with it. Copies for workers
 * share the finished reference list, so it must not change after the build.
 */
#include "display/resultsdocument.h"

#include "base/utf8.h"
#include "display/blockwriter.h"
#include "display/linehtml.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The markup's context line opens so; no escaped log text can hold it.
constexpr QStringView CONTEXT_MARKUP = u"<div style=\"margin:1px 0;color:#374151;\">";

}  // namespace

// The markup is taken by value, so the caller's text stays as it is. The replacement works only
// while CONTEXT_MARKUP equals the opening tag of a context line character for character; after a
// change to one alone, nothing is replaced and the lines keep their old colour.
QString on_screen(QString markup)
{
    const QString on_screen_open =
        u"<div style=\"margin:1px 0;color:"_s + CONTEXT_COLOR_ON_SCREEN + u";\">"_s;
    return markup.replace(CONTEXT_MARKUP.toString(), on_screen_open);
}

namespace {

// The margins given here appear again as plain numbers in the two margins_of_kind functions below,
// which answer without writing a row. Change them together, or the margins reported for a row
// differ from those of its block format.
struct Formats {
    QTextBlockFormat header_block = margins(18, 6);
    QTextBlockFormat line_block = margins(1, 1);
    QTextBlockFormat translation_block = margins(0, 2, 28);
    QTextBlockFormat plain_block;

    QTextCharFormat none;
    QTextCharFormat gold = coloured(u"#c8a84b");
    QTextCharFormat gold_bold = coloured(u"#c8a84b", true);
    QTextCharFormat time = coloured(u"#4b5563");
    QTextCharFormat channel = coloured(u"#6b7280");
    QTextCharFormat context = coloured(CONTEXT_COLOR_ON_SCREEN);
    QTextCharFormat spam = coloured(u"#ff6b6b");
    QTextCharFormat gap = coloured(u"#2d3748");
    QTextCharFormat collapsed = coloured(u"#6b8f5a", false, true);
    QTextCharFormat collapsed_viewer = coloured(u"#4b5563", false, true);
    QTextCharFormat channel_plain = coloured(u"#6b7280");
    QTextCharFormat message = coloured(u"#e6e6e6");
    QTextBlockFormat archive_header_block = margins(0, 8);
    QTextCharFormat translation = coloured(u"#8ab840", false, true);
    // The speaker in each of the colours, bold.
    std::array<QTextCharFormat, CHAR_COLORS.size()> speaker;
    // The same colours as UTF-8, in the order of `speaker`: entry i of one belongs to entry i of
    // the other.
    std::array<QByteArray, CHAR_COLORS.size()> color_names;

    Formats()
    {
        for (size_t i = 0; i < CHAR_COLORS.size(); ++i) {
            speaker[i] = coloured(CHAR_COLORS[i], true);
            color_names[i] = CHAR_COLORS[i].toUtf8();
        }
    }

    // `color` must be one of CHAR_COLORS, since running past the loop is undefined behaviour.
    // ResultsRows::row() and LogRows::row() keep to this by passing an entry of color_names,
    // picked by an index that was itself found in CHAR_COLORS.
    const QTextCharFormat& speaker_in(QByteArrayView color) const
    {
        for (size_t i = 0; i < CHAR_COLORS.size(); ++i)
            if (color == color_names[i])
                return speaker[i];
        Q_UNREACHABLE();
        return none;
    }
};

// "[time] character [channel] message" in one format: context lines and Dialog lines.
void write_flat_line(BlockWriter& out, const ParsedLine& line, const QTextCharFormat& format)
{
    out.text(u"[", format);
    out.utf8(bytes_of(line.time), format);
    out.text(u"]\u00a0", format);
    out.log_text(bytes_of(line.character), format, VIEW_TEXT_CHARS);
    out.text(u"\u00a0[", format);
    out.log_text(bytes_of(line.channel), format, VIEW_TEXT_CHARS);
    out.text(u"]\u00a0", format);
    out.log_text(bytes_of(line.message_clean), format, VIEW_TEXT_CHARS);
}

// Each call opens one block and fills it, so one call makes one row. The sink holds only
// references: the writer, the formats and the conventions must outlive it.
class DocumentSink final : public ResultsSink {
public:
    DocumentSink(BlockWriter& out, const Formats& formats, const OsConventions& os)
        : _out(out)
        , _f(formats)
        , _os(os)
    {}

    void begin_lines(const ParsedLog&, qsizetype) override {}

    void header(const LogEntry& entry) override
    {
        _out.block(_f.header_block, _f.gold);
        _out.text(entry.date, _f.gold_bold);
        _out.text(u" \u00a0 ", _f.gold);
        _out.text(_os.file_name(entry.path), _f.gold);
    }
    void changed_note() override
    {
        _out.block(_f.plain_block, _f.gold);
        _out.text(u"Diese Datei wurde seit der Suche verändert; ihre Zeilen werden nicht "
                  u"angezeigt. Bitte neu suchen.",
                  _f.gold);
    }
    void gap() override
    {
        _out.block(_f.plain_block, _f.gap);
        _out.text(u"[...]", _f.gap);
    }
    void hit_line(const ParsedLine& line, QByteArrayView color) override
    {
        _out.block(_f.line_block, _f.none);
        _out.text(u"\u25ba ", _f.gold_bold);
        _out.text(u"[", _f.time);
        _out.utf8(bytes_of(line.time), _f.time);
        _out.text(u"]\u00a0", _f.time);
        const QTextCharFormat& speaker = _f.speaker_in(color);
        _out.log_text(bytes_of(line.character), speaker, VIEW_TEXT_CHARS);
        _out.text(u"\u00a0", speaker);
        _out.text(u"[", _f.channel);
        _out.log_text(bytes_of(line.channel), _f.channel, VIEW_TEXT_CHARS);
        _out.text(u"]\u00a0", _f.channel);
        _out.log_text(bytes_of(line.message_clean), _f.none, VIEW_TEXT_CHARS);
    }
    void context_line(const ParsedLine& line) override
    {
        _out.block(_f.line_block, _f.context);
        write_flat_line(_out, line, _f.context);
    }
    void spam_line(const ParsedLine& line) override
    {
        _out.block(_f.line_block, _f.spam);
        _out.text(u"\u26a0", _f.spam);
        write_flat_line(_out, line, _f.spam);
    }
    void collapsed_spam(qsizetype count) override
    {
        _out.block(_f.plain_block, _f.collapsed);
        _out.text(u"\u2014\u2014 [%1 Dialog-Zeile(n) ausgeblendet] \u2014\u2014"_s.arg(count),
                  _f.collapsed);
    }
    void translation(const Translation& t) override
    {
        _out.block(_f.translation_block, _f.translation);
        _out.text(u"\u21b3 ", _f.translation);
        _out.log_text(t.language.toUtf8(), _f.translation, VIEW_TEXT_CHARS);
        _out.text(u": ", _f.translation);
        _out.log_text(t.text.toUtf8(), _f.translation, VIEW_TEXT_CHARS);
    }

private:
    BlockWriter& _out;
    const Formats& _f;
    const OsConventions& _os;
};

}  // namespace

}  // namespace qm

namespace qm {

namespace {

// Records the rows of a walk as references: what the document sink would write, one block each.
class RowIndexSink final : public ResultsSink {
public:
    using Ref = ResultsRows::Ref;
    using Kind = ResultsRows::Kind;

    // The list belongs to the caller and is appended to during the walk; nothing already in it is
    // changed.
    explicit RowIndexSink(QList<Ref>& refs)
        : _refs(refs)
    {}

    void begin_lines(const ParsedLog&, qsizetype) override {}
    void header(const LogEntry&) override
    {
        // The group number is a count of headers, and row() uses it as an index into the hits. The
        // walk must therefore give one header per hit group, in the order of the hits. Position -1
        // sorts the header before the lines of its group, whose positions start at 0.
        ++_group;
        _position = -1;
        add(Kind::Header, 0);
    }
    // Rows added from here on carry this position until the next call, so a line and its
    // translations share it. It indexes both the group's show_indices and the lines read for the
    // group.
    void at_shown(qsizetype position) override { _position = qint32(position); }
    void changed_note() override { add(Kind::Changed, 0); }
    void gap() override { add(Kind::Gap, 0); }
    void hit_line(const ParsedLine&, QByteArrayView color) override
    {
        // Restarting the count at each line makes a translation's `extra` its index among the
        // translations of that line: a line with two of them gets rows with 0 and 1.
        add(Kind::Hit, 0, color_index(color));
        _translation = 0;
    }
    void context_line(const ParsedLine&) override
    {
        add(Kind::Context, 0);
        _translation = 0;
    }
    void spam_line(const ParsedLine&) override { add(Kind::Spam, 0); }
    // For a folded run `extra` is the number of hidden lines, for a translation its index; the
    // other kinds leave it 0.
    void collapsed_spam(qsizetype count) override { add(Kind::Collapsed, qint32(count)); }
    void translation(const Translation&) override { add(Kind::Translation, _translation++); }

private:
    // An unknown colour falls back to the first one, so the stored index is valid for color_names
    // and speaker whatever the walk passes.
    static quint8 color_index(QByteArrayView color)
    {
        for (size_t i = 0; i < CHAR_COLORS.size(); ++i)
            if (QLatin1StringView(color) == CHAR_COLORS[i])
                return quint8(i);
        return 0;
    }
    void add(Kind kind, qint32 extra, quint8 color = 0)
    {
        _refs.append({_group, _position, extra, kind, color});
    }

    QList<Ref>& _refs;
    qint32 _group = -1;
    qint32 _position = 0;
    qint32 _translation = 0;
};

// Built at the first call, which C++ makes thread-safe for a local static, so rows may be written
// on several threads. The formats then stay at one address, as the writers need, which keep
// pointers to them.
const Formats& row_formats()
{
    static const Formats formats;
    return formats;
}

}  // namespace

// Only the shape is recorded here; the lines' text is read later, group by group. The reserve
// counts a header and one row per shown line. Folding needs fewer rows, gaps and translations
// more, so the list may still grow, and squeeze() gives back what is left over.
std::shared_ptr<ResultsRows> ResultsRows::build(const HitGroups& hits, const ResultShape& shape,
                                                bool hide_spam, const SpeakerColors& colors,
                                                const OsConventions& os)
{
    auto refs = std::make_shared<QList<Ref>>();
    qsizetype rows = 0;
    for (const HitGroup& group : hits)
        rows += 1 + group.show_indices.size();
    refs->reserve(rows);
    RowIndexSink sink(*refs);
    walk_shape(sink, hits, shape, hide_spam, colors);
    refs->squeeze();
    return std::shared_ptr<ResultsRows>(new ResultsRows(hits, os, std::move(refs)));
}

ResultsRows::ResultsRows(HitGroups hits, OsConventions os, std::shared_ptr<const QList<Ref>> refs)
    : _hits(std::move(hits))
    , _os(os)
    , _refs(std::move(refs))
{}

// The new object shares the references but starts with an empty _read, so lines it reads for
// itself never touch the groups kept by this one.
std::shared_ptr<const LineRows> ResultsRows::for_worker() const
{
    return std::shared_ptr<const LineRows>(new ResultsRows(_hits, _os, _refs));
}

namespace {

// Groups kept read besides those of the latest fetch.
constexpr qsizetype KEPT_GROUPS = 8;

// The kinds whose text depends on a line of the log. A translation is among them because it is
// looked up by the time and speaker of its line; the other kinds are written from the hits and the
// reference alone.
bool shows_a_line(ResultsRows::Kind kind)
{
    using Kind = ResultsRows::Kind;
    return kind == Kind::Hit || kind == Kind::Context || kind == Kind::Spam ||
           kind == Kind::Translation;
}

// Carries read groups from fetch() or kept_groups() to take(). The logs are shared, not copied,
// and an empty optional is passed on as well: it says that the group was read and gave no lines,
// so it is not read again at each draw.
struct FetchedGroups final : RowsFetched {
    QList<std::pair<qint32, std::shared_ptr<const std::optional<ParsedLog>>>> groups;
};

}  // namespace

// Null means not read yet, which differs from an entry whose lines are empty. The pointer goes
// into _read and is stale after the next _keep().
const ResultsRows::Read* ResultsRows::_kept(qint32 group) const
{
    for (const Read& r : _read)
        if (r.group == group)
            return &r;
    return nullptr;
}

// New groups go first, then earlier ones fill up to KEPT_GROUPS in total: 3 new groups leave room
// for 5 earlier ones, while 12 new groups all stay and push out the rest. For a group in both
// lists the new reading wins. Drawing from a group does not move it forward, so what is dropped
// depends on when it was read or taken, not on its last use.
void ResultsRows::_keep(QList<Read> read) const
{
    // What was just asked for stays whole, however many groups a view shows at once.
    const qsizetype keep = std::max(KEPT_GROUPS, read.size());
    for (const Read& r : std::as_const(_read))
        if (read.size() < keep && std::none_of(read.cbegin(), read.cend(),
                                               [&](const Read& n) { return n.group == r.group; }))
            read.append(r);
    _read = std::move(read);
}

// Many rows usually belong to one group, so each group is added once, from `have` if it is there
// and otherwise by reading. Rows out of range and rows that need no line are skipped. The method
// leaves _read alone, which lets fetch() use it away from the drawing thread.
QList<ResultsRows::Read> ResultsRows::_read_groups(const QList<qsizetype>& rows,
                                                   const QList<Read>& have) const
{
    QList<Read> read;
    for (const qsizetype row : rows) {
        if (row < 0 || row >= size() || !shows_a_line(ref(row).kind))
            continue;
        const qint32 group = ref(row).group;
        const auto holds = [group](const Read& r) {
            return r.group == group;
        };
        if (std::any_of(read.cbegin(), read.cend(), holds))
            continue;
        if (const auto it = std::find_if(have.cbegin(), have.cend(), holds); it != have.cend()) {
            read.append(*it);
            continue;
        }
        const HitGroup& g = _hits[group];
        // All shown lines of the group are asked for at once, so that a row's position indexes the
        // result directly.
        read.append({group, std::make_shared<const std::optional<ParsedLog>>(
                                read_shown_lines(g, g.show_indices.size()))});
    }
    return read;
}

// Reads the group on the spot when nobody fetched it before, which makes the caller wait for the
// file; ready() tells beforehand whether that would happen. Null when the group gave no lines. The
// pointer holds only as long as the group stays in _read.
const ParsedLog* ResultsRows::_lines_of(qsizetype row) const
{
    const Read* kept = _kept(ref(row).group);
    if (!kept) {
        _keep(_read_groups({row}, {}));
        // Looked up again because _keep() has replaced the list.
        kept = _kept(ref(row).group);
    }
    return kept && *kept->lines ? &**kept->lines : nullptr;
}

// Also true for a group that was read without giving lines: its rows can be drawn at once, if only
// as empty ones.
bool ResultsRows::ready(qsizetype i) const
{
    return !shows_a_line(ref(i).kind) || _kept(ref(i).group);
}

std::shared_ptr<const RowsFetched> ResultsRows::fetch(const QList<qsizetype>& rows) const
{
    // Only what never changes is read here: the GUI thread may be drawing these rows.
    auto fetched = std::make_shared<FetchedGroups>();
    // With nothing passed as already held, a group that is kept is read anew, and take() puts the
    // new reading in its place.
    for (const Read& r : _read_groups(rows, {}))
        fetched->groups.append({r.group, r.lines});
    return fetched;
}

// Changes _read, which row() and ready() use without a lock, so it belongs on the thread that
// draws from this object. A null pointer or the result of another kind of rows fails the cast and
// changes nothing.
void ResultsRows::take(std::shared_ptr<const RowsFetched> fetched) const
{
    const auto* groups = dynamic_cast<const FetchedGroups*>(fetched.get());
    if (!groups)
        return;
    QList<Read> read;
    for (const auto& [group, lines] : groups->groups)
        read.append({group, lines});
    _keep(std::move(read));
}

// Lets a newly built object start with the groups this one has read. Groups are known by number
// only, so the receiver must be built from the same hits in the same order.
std::shared_ptr<const RowsFetched> ResultsRows::kept_groups() const
{
    auto kept = std::make_shared<FetchedGroups>();
    for (const Read& r : _read)
        kept->groups.append({r.group, r.lines});
    return kept;
}

// Prepares the rows around a place before they are drawn, reading just the groups that `kept` does
// not bring. The range is cut to the rows that exist: from -5 with a count of 20 gives rows 0 to
// 14.
void ResultsRows::read_ahead(const std::shared_ptr<const RowsFetched>& kept, qsizetype from,
                             qsizetype count)
{
    take(kept);
    QList<qsizetype> rows;
    for (qsizetype r = std::max<qsizetype>(from, 0); r < std::min(size(), from + count); ++r)
        rows.append(r);
    _keep(_read_groups(rows, _read));
}

namespace {

// Kinds not named here have no margins, like plain_block, with which they are written.
RowMargins margins_of_kind(ResultsRows::Kind kind)
{
    using Kind = ResultsRows::Kind;
    switch (kind) {
    case Kind::Header:
        return {18, 6, 0};
    case Kind::Hit:
    case Kind::Context:
    case Kind::Spam:
        return {1, 1, 0};
    case Kind::Translation:
        return {0, 2, 28};
    default:
        return {};
    }
}

}  // namespace

RowMargins ResultsRows::margins(qsizetype i) const
{
    return margins_of_kind(ref(i).kind);
}

// The caller keeps `from` and `count` within the rows and gives `out` room for `count` entries.
// Only kinds are looked at, so this reads no log, even for groups not yet fetched.
void ResultsRows::margins_of(qsizetype from, qsizetype count, RowMargins* out) const
{
    const Ref* refs = _refs->constData() + from;
    for (qsizetype k = 0; k < count; ++k)
        out[k] = margins_of_kind(refs[k].kind);
}

// Works in two steps: kinds that need no log line are written first and return, so they never
// cause a read; the others then get their line from the kept group.
RowText ResultsRows::row(qsizetype i) const
{
    const Ref& r = ref(i);
    const Formats& f = row_formats();
    RowText out;
    {
        BlockWriter writer(out);
        DocumentSink sink(writer, f, _os);
        const HitGroup& group = _hits[r.group];
        switch (r.kind) {
        case Kind::Header:
            sink.header(group.entry);
            return out;
        case Kind::Changed:
            sink.changed_note();
            return out;
        case Kind::Gap:
            sink.gap();
            return out;
        case Kind::Collapsed:
            sink.collapsed_spam(r.extra);
            return out;
        default:
            break;
        }
        const ParsedLog* lines = _lines_of(i);
        // Without lines, or with fewer than the walk counted on, the row stays empty instead of
        // reaching past the end.
        if (!lines || r.position >= lines->size())
            return out;
        const ParsedLine line = (*lines)[r.position];
        switch (r.kind) {
        case Kind::Hit:
            sink.hit_line(line, f.color_names[r.color]);
            break;
        case Kind::Context:
            sink.context_line(line);
            break;
        case Kind::Spam:
            sink.spam_line(line);
            break;
        case Kind::Translation: {
            // The translations are keyed by time and lower-cased speaker, so the key is formed the
            // same way here.
            const auto found = group.translations.find(
                {to_qstring(line.time), to_qstring(line.character).toLower()});
            // The index was counted during the walk while the key comes from the line as read now,
            // so it is checked against what was found.
            if (r.extra < qsizetype(found.size()))
                sink.translation(found[size_t(r.extra)].translation);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

// Works by binary search, as group numbers only ascend along the list. A number past the last
// group gives size().
qsizetype ResultsRows::first_row_of_group(qsizetype g) const
{
    const auto it = std::lower_bound(_refs->cbegin(), _refs->cend(), g,
                                     [](const Ref& r, qsizetype group) { return r.group < group; });
    return it - _refs->cbegin();
}

// Finds the first row that carries this place, so of a line and its translations it is the line's.
// If a group has rows at positions 2, 3 and 7, asking for 5 stops at the row for 7 and steps back
// to the one for 3. The lower bound of 0 covers an empty list and a place before the first row.
qsizetype ResultsRows::row_of(qint32 group, qint32 position) const
{
    const auto before = [](const Ref& r, std::pair<qint32, qint32> place) {
        return std::pair(r.group, r.position) < place;
    };
    const auto it =
        std::lower_bound(_refs->cbegin(), _refs->cend(), std::pair(group, position), before);
    // No row of its own: the line is folded into the notice above.
    if (it == _refs->cend() || it->group != group || it->position != position)
        return std::max<qsizetype>(it - _refs->cbegin() - 1, 0);
    return it - _refs->cbegin();
}

// A header stands for its group's first hit, so a group needs at least one. A gap stands for the
// first line it leaves out: with show_indices 10, 11, 40 and the gap at position 2, that is 11 + 1
// = 12.
qsizetype ResultsRows::log_line_of_row(qsizetype i) const
{
    const Ref& r = ref(i);
    const HitGroup& group = _hits[r.group];
    switch (r.kind) {
    case Kind::Header:
        return group.hit_indices[0];
    case Kind::Changed:
        return -1;
    case Kind::Gap:
        return r.position > 0 ? group.show_indices[r.position - 1] + 1
                              : group.show_indices[r.position];
    default:
        return group.show_indices[r.position];
    }
}

// Counts the object and its reference list, not the hits or the logs held in _read. Copies from
// for_worker() share the list, so adding up their figures counts it more than once.
qsizetype ResultsRows::memory_bytes() const
{
    return sizeof(*this) + _refs->capacity() * qsizetype(sizeof(Ref));
}

}  // namespace qm

namespace qm {

namespace {

quint8 color_place(QByteArrayView color)
{
    for (size_t i = 0; i < CHAR_COLORS.size(); ++i)
        if (QLatin1StringView(color) == CHAR_COLORS[i])
            return quint8(i);
    return 0;
}

}  // namespace

// Goes through the log once and fixes for each row its kind, line and colour. Line numbers never
// descend along the list, with the header at -1, which row_of_line() needs for its search.
std::shared_ptr<LogRows> LogRows::build(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                                        Look look, const QString& header, const Extras& extras)
{
    auto refs = std::make_shared<QList<Ref>>();
    // The archive look gets its header row even when the text is empty; otherwise an empty header
    // makes no row.
    if (look == Look::Archive || !header.isEmpty())
        refs->append({-1, 0, Kind::Header, 0});
    const TranslationMap& map = extras.translations;
    qsizetype marked = 0;
    const qsizetype n = parsed.size();
    for (qsizetype i = 0; i < n;) {
        if (fold && spam.contains(i)) {
            qsizetype j = i + 1;
            while (j < n && spam.contains(j))
                ++j;
            refs->append({qint32(i), qint32(j - i), Kind::Collapsed, 0});
            i = j;
            continue;
        }
        const ParsedLine line = parsed[i];
        const quint8 color = color_place(char_color_utf8(line.character));
        // Tested before the watched words, so a spam line is neither marked nor counted in
        // `marked`, and gets no translation rows.
        if (spam.contains(i)) {
            refs->append({qint32(i), 1, Kind::Spam, color});
            ++i;
            continue;
        }
        const bool watched =
            std::any_of(extras.watched.cbegin(), extras.watched.cend(),
                        [&](const auto& word) { return word->matches(line.message_clean); });
        // Adds 1 per line, however many of the watched words match it.
        marked += watched;
        refs->append({qint32(i), 1, watched ? Kind::Marked : Kind::Plain, color});
        // Without translations this saves building two strings for every line.
        if (!map.isEmpty()) {
            // As the results view looks them up: the speaker lower-cased, not trimmed.
            const auto it =
                map.constFind({to_qstring(line.time), to_qstring(line.character).toLower()});
            if (it != map.cend())
                for (qsizetype t = 0; t < it->size(); ++t)
                    refs->append({qint32(i), qint32(t), Kind::Translation, 0});
        }
        ++i;
    }
    refs->squeeze();
    return std::shared_ptr<LogRows>(
        new LogRows(parsed, look, header, map, std::move(refs), marked));
}

LogRows::LogRows(ParsedLog parsed, Look look, QString header, TranslationMap translations,
                 std::shared_ptr<const QList<Ref>> refs, qsizetype marked)
    : _parsed(std::move(parsed))
    , _look(look)
    , _header(std::move(header))
    , _translations(std::move(translations))
    , _refs(std::move(refs))
    , _marked(marked)
{}

// The copy shares the references and has its own members for the rest. There is no store of read
// groups to keep apart here, as the whole log is already parsed.
std::shared_ptr<const LineRows> LogRows::for_worker() const
{
    return std::shared_ptr<const LineRows>(
        new LogRows(_parsed, _look, _header, _translations, _refs, _marked));
}

namespace {

RowMargins margins_of_kind(LogRows::Kind kind)
{
    using Kind = LogRows::Kind;
    switch (kind) {
    case Kind::Header:
        return {0, 8, 0};
    case Kind::Plain:
    case Kind::Spam:
    case Kind::Marked:
        return {1, 1, 0};
    case Kind::Translation:
        return {0, 2, 28};
    default:
        return {};
    }
}

}  // namespace

RowMargins LogRows::margins(qsizetype i) const
{
    return margins_of_kind((*_refs)[i].kind);
}

void LogRows::margins_of(qsizetype from, qsizetype count, RowMargins* out) const
{
    const Ref* refs = _refs->constData() + from;
    for (qsizetype k = 0; k < count; ++k)
        out[k] = margins_of_kind(refs[k].kind);
}

// Writes one row from its reference. `count` means different things by kind: the number of hidden
// lines in a folded run, the index of the translation in a translation row.
RowText LogRows::row(qsizetype i) const
{
    const Ref& r = (*_refs)[i];
    const Formats& f = row_formats();
    RowText out;
    // The writer keeps the address of the last format until it flushes.
    QTextCharFormat link;
    BlockWriter writer(out);
    switch (r.kind) {
    case Kind::Header:
        writer.block(f.archive_header_block, f.gold);
        writer.text(_header, f.gold);
        break;
    case Kind::Collapsed:
        writer.block(f.plain_block, _look == Look::Viewer ? f.collapsed_viewer : f.collapsed);
        writer.text(u"\u2014\u2014 [%1 Dialog-Zeile(n) ausgeblendet] \u2014\u2014"_s.arg(r.count),
                    _look == Look::Viewer ? f.collapsed_viewer : f.collapsed);
        break;
    case Kind::Plain: {
        const ParsedLine line = _parsed[r.line];
        const QTextCharFormat& speaker = f.speaker[r.color];
        writer.block(f.line_block, f.none);
        writer.text(u"[", f.time);
        writer.utf8(bytes_of(line.time), f.time);
        writer.text(u"]\u00a0", f.time);
        writer.log_text(bytes_of(line.character), speaker, VIEW_TEXT_CHARS);
        writer.text(u"\u00a0", speaker);
        writer.text(u"[", f.channel);
        writer.log_text(bytes_of(line.channel), f.channel, VIEW_TEXT_CHARS);
        writer.text(u"]\u00a0", f.channel);
        writer.log_text(bytes_of(line.message_clean), f.message, VIEW_TEXT_CHARS);
        break;
    }
    case Kind::Spam: {
        const ParsedLine line = _parsed[r.line];
        // As the import gives a link whose style says "text-decoration:none".
        link = f.spam;
        link.setProperty(QTextFormat::FontUnderline, false);
        link.setFontOverline(false);
        link.setFontStrikeOut(false);
        link.setUnderlineStyle(QTextCharFormat::NoUnderline);
        link.setAnchor(true);
        link.setAnchorHref(u"spam:%1"_s.arg(r.line));
        writer.block(f.line_block, f.spam);
        writer.text(u"\u26a0", link);
        write_flat_line(writer, line, link);
        break;
    }
    case Kind::Marked:
    case Kind::Translation: {
        // Drawn by the results view's own writer, so both views show them alike; it names no
        // file here, so the conventions do not matter.
        const OsConventions os;
        DocumentSink sink(writer, f, os);
        const ParsedLine line = _parsed[r.line];
        if (r.kind == Kind::Marked) {
            sink.hit_line(line, f.color_names[r.color]);
            break;
        }
        const auto it =
            _translations.constFind({to_qstring(line.time), to_qstring(line.character).toLower()});
        // Guards the lookup: a missing key or an index past the end leaves the row empty.
        if (it != _translations.cend() && r.count < it->size())
            sink.translation((*it)[r.count]);
        break;
    }
    }
    // Hands what the writer still holds to `out` before it is returned, while `link` is alive.
    writer.flush();
    return out;
}

qsizetype LogRows::row_of_line(qsizetype line) const
{
    // The first row of a line with this index or a later one: the line's own row, unless the
    // line lies inside a folded run, whose notice stands before.
    const auto it = std::partition_point(_refs->cbegin(), _refs->cend(),
                                         [line](const Ref& r) { return r.line < line; });
    if (it != _refs->cend() && it->line == line)
        return it - _refs->cbegin();
    // Also the answer for an empty list, where row 0 does not exist and line_of_row() gives -1 for
    // it.
    if (it == _refs->cbegin())
        return 0;
    auto before = std::prev(it);
    while (before != _refs->cbegin() && before->kind == Kind::Translation)
        --before;
    return before - _refs->cbegin();
}

// -1 stands for a row out of range and also for the header, whose reference holds -1. A folded run
// gives its first line, a translation the line it belongs to.
qsizetype LogRows::line_of_row(qsizetype row) const
{
    if (row < 0 || row >= _refs->size())
        return -1;
    return (*_refs)[row].line;
}

// Leaves out the parsed log and the translations, which the object holds as well.
qsizetype LogRows::memory_bytes() const
{
    return sizeof(*this) + _refs->capacity() * qsizetype(sizeof(Ref));
}

}  // namespace qm
