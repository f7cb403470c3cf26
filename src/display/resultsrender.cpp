/*
 * Turns the groups of a scan result into an ordered series of calls on a sink: header, gaps, hit,
 * context and spam lines, notices and translations. One template walk makes the calls for each
 * group, fed either by the log read again or by a recorded shape that holds only counts. One sink
 * writes HTML from them, another records the shape. Speaker colours are drawn beforehand in a
 * separate step and passed in, so the walks themselves only look them up. A shape must come from
 * the same groups, since groups are matched by position alone.
 */
#include "display/resultsrender.h"

#include "base/buffers.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "search/showntimes.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

void append_header(QByteArray& out, const LogEntry& entry, const OsConventions& os)
{
    out.append("<div style=\"margin:18px 0 6px;color:#c8a84b;border-bottom:1px solid "
               "rgba(80,120,50,150);padding-bottom:4px;font-size:.92em;\"><b>");
    out.append(entry.date.toUtf8());
    out.append("</b> &nbsp; ");
    // A file name may hold characters such as & that mean something in HTML, hence the escaping.
    append_html_esc(out, os.file_name(entry.path).toUtf8());
    out.append("</div>");
}

void append_hit_line(QByteArray& out, const ParsedLine& line, QByteArrayView color,
                     qsizetype max_chars)
{
    out.append("<div style=\"margin:1px 0;\"><span style=\"color:#c8a84b;font-weight:bold;\">"
               "&#9658; </span>");
    append_line_head(out, line, color, max_chars);
    out.append("<span>");
    append_log_text(out, bytes_of(line.message_clean), max_chars);
    out.append("</span></div>");
}

void append_context_line(QByteArray& out, const ParsedLine& line, qsizetype max_chars)
{
    out.append("<div style=\"margin:1px 0;color:#374151;\"><span style=\"display:inline-block;"
               "width:14px;\"></span>");
    append_flat_line(out, line, max_chars);
    out.append("</div>");
}

// The note that stands under the header of a log that changed since the search.
constexpr char CHANGED_NOTE[] =
    "<div style=\"color:#c8a84b;padding:2px 0 2px 8px;\">Diese Datei wurde seit der Suche "
    "verändert; ihre Zeilen werden nicht angezeigt. Bitte neu suchen.</div>";

// Room for one group's markup, so the buffer rarely moves while it grows.
qsizetype estimated_size(const ParsedLog& parsed, qsizetype shown_count)
{
    constexpr qsizetype MARKUP_PER_LINE = 400;
    qsizetype size = 300;
    for (qsizetype p = 0; p < shown_count; ++p) {
        const ParsedLine line = parsed[p];
        // A name of 10 bytes, a channel of 5 and a message of 100 count as 400 + 10 + 5 + 125 =
        // 540. The extra quarter leaves room for escapes; a guess that is too low costs a
        // reallocation, not text.
        size += MARKUP_PER_LINE + line.character.size() + line.channel.size() +
                line.message_clean.size() * 5 / 4;
    }
    return size;
}

// Keeps references to the buffer and the conventions, so both must outlive the sink.
class HtmlSink final : public ResultsSink {
public:
    HtmlSink(QByteArray& out, const OsConventions& os, qsizetype max_chars)
        : _out(out)
        , _os(os)
        , _max_chars(max_chars)
    {}

    void begin_lines(const ParsedLog& parsed, qsizetype count) override
    {
        const qsizetype need = _out.size() + estimated_size(parsed, count);
        // Growing to at least twice the capacity keeps many small groups from each moving the
        // whole buffer. With capacity 1000 and a need of 1100, 2000 is reserved.
        if (need > _out.capacity())
            _out.reserve(std::max(need, _out.capacity() * 2));
    }
    void header(const LogEntry& entry) override { append_header(_out, entry, _os); }
    void changed_note() override { _out.append(CHANGED_NOTE); }
    void gap() override
    {
        _out.append("<div style=\"color:#2d3748;padding:1px 0 1px 8px;\">[...]</div>");
    }
    void hit_line(const ParsedLine& line, QByteArrayView color) override
    {
        append_hit_line(_out, line, color, _max_chars);
    }
    void context_line(const ParsedLine& line) override
    {
        append_context_line(_out, line, _max_chars);
    }
    void spam_line(const ParsedLine& line) override { append_spam_line(_out, line, _max_chars); }
    void collapsed_spam(qsizetype count) override
    {
        append_collapsed_notice(_out, count, NoticeColor::Results);
    }
    void translation(const Translation& t) override
    {
        // Language and text are cut separately, so a long text does not shorten the language
        // before it.
        _out.append("<div style=\"margin:0 0 2px 28px;color:#8ab840;font-style:italic;\">&#8627; ");
        append_log_text(_out, t.language.toUtf8(), _max_chars);
        _out.append(": ");
        append_log_text(_out, t.text.toUtf8(), _max_chars);
        _out.append("</div>");
    }

private:
    QByteArray& _out;
    const OsConventions& _os;
    const qsizetype _max_chars;
};

// The lines of a group as its log gives them, with their translations.
class ParsedSource {
public:
    ParsedSource(const HitGroup& group, const ParsedLog& parsed)
        : _map(group.translations)
        , _parsed(parsed)
    {}
    // Here p counts shown lines, not lines of the log: the parsed log holds the shown ones alone.
    ParsedLine line(qsizetype p) const { return _parsed[p]; }
    void translations(ResultsSink& sink, qsizetype, const ParsedLine& line) const
    {
        // Leaves before the key is built, which would cost two string conversions for each line of
        // a group without translations.
        if (_map.isEmpty())
            return;
        // The speaker is lower-cased but not trimmed, so a name with surrounding spaces finds
        // nothing under the trimmed key.
        for (const KeptTranslations::Entry& e :
             _map.find({to_qstring(line.time), to_qstring(line.character).toLower()}))
            sink.translation(e.translation);
    }

private:
    const KeptTranslations& _map;
    const ParsedLog& _parsed;
};

// A group's lines as its shape knows them: empty lines, and as many empty translations as
// stood under each. Asked for in ascending order.
class ShapeSource {
public:
    explicit ShapeSource(const ResultShape::Group& shape)
        : _at(shape.translated.cbegin())
        , _end(shape.translated.cend())
    {}
    static ParsedLine line(qsizetype) { return {}; }
    void translations(ResultsSink& sink, qsizetype p, const ParsedLine&)
    {
        // The cursor only moves forward, and an entry that matched is stepped over by the next
        // larger p. With entries (2,1) and (5,3), p = 2 gives one translation, p = 3 moves on to
        // the second entry and gives none, p = 5 gives three.
        while (_at != _end && _at->first < p)
            ++_at;
        if (_at == _end || _at->first != p)
            return;
        static const Translation none;
        for (qint32 k = 0; k < _at->second; ++k)
            sink.translation(none);
    }

private:
    QList<std::pair<qint32, qint32>>::const_iterator _at;
    QList<std::pair<qint32, qint32>>::const_iterator _end;
};

// Both sources go through this one walk, so rows made from a shape fall in the same places as
// those made from the log. Two numberings run side by side: p is the place in the shown list and
// indexes lines and speakers, while index is the line's number in the log and decides spam, hits
// and gaps.
template <class Source>
void walk_group(ResultsSink& sink, const HitGroup& group, Source& source, bool hide_spam,
                const QList<QByteArrayView>& colors)
{
    const SpamSet& spam = group.spam_indices;
    const qsizetype shown_count = group.show_indices.size();
    qint32 previous = -1;
    bool previous_spam = false;
    auto shown = group.show_indices.begin();
    for (qsizetype p = 0; p < shown_count; ++p, ++shown) {
        const qint32 index = *shown;
        sink.at_shown(p);
        if (previous >= 0 && index > previous + 1)
            sink.gap();
        const ParsedLine line = source.line(p);
        previous = index;
        const bool is_spam = spam.contains(index);
        // Must run for every line, ahead of the continue below, or a later spam line could not
        // tell whether it opens a run.
        const bool after_spam = std::exchange(previous_spam, is_spam);
        if (is_spam) {
            if (!hide_spam) {
                sink.spam_line(line);
            } else if (!after_spam) {
                // A run is counted over positions of the shown list, so it may span a gap.
                qsizetype n = 1;
                // The bound is tested before the iterator is read, as the run may end the list.
                // With spam at places 2, 3 and 4, the first reports 3 and the other two report
                // nothing, so each run is counted once.
                for (auto ahead = std::next(shown); p + n < shown_count && spam.contains(*ahead);
                     ++ahead)
                    ++n;
                sink.collapsed_spam(n);
            }
            continue;
        }
        if (group.is_hit(index))
            sink.hit_line(line,
                          colors.isEmpty() ? QByteArrayView() : colors[group.shown_speaker[p]]);
        else
            sink.context_line(line);
        // Spam lines never get here, folded or not. The translations met are therefore the same
        // for either state of the toggle, which is why one shape serves both.
        source.translations(sink, p, line);
    }
}

// Records what a walk over one log met for its shape.
class ShapeSink final : public ResultsSink {
public:
    explicit ShapeSink(ResultShape::Group& group)
        : _group(group)
    {}
    void begin_lines(const ParsedLog&, qsizetype) override {}
    void header(const LogEntry&) override {}
    // Kept because translation() is not told which line it stands under.
    void at_shown(qsizetype position) override { _position = qint32(position); }
    void changed_note() override { _group.changed = true; }
    void gap() override {}
    void hit_line(const ParsedLine&, QByteArrayView) override {}
    void context_line(const ParsedLine&) override {}
    void spam_line(const ParsedLine&) override {}
    void collapsed_spam(qsizetype) override {}
    void translation(const Translation&) override
    {
        // Three translations under place 5 become the single entry (5,3). Places arrive in
        // ascending order, so the list ends up sorted as ShapeSource needs it.
        auto& translated = _group.translated;
        if (translated.isEmpty() || translated.constLast().first != _position)
            translated.append(std::pair(_position, qint32(0)));
        ++translated.last().second;
    }

private:
    ResultShape::Group& _group;
    qint32 _position = 0;
};

// Walks one group, reading its log; false when the log changed otherwise than by appending.
bool walk_group_of_log(ResultsSink& sink, const HitGroup& group, bool hide_spam,
                       const QList<QByteArrayView>& colors)
{
    const qsizetype n = group.show_indices.size();
    // Sent before the log is read, so a log that cannot be shown still has its header above the
    // note.
    sink.header(group.entry);
    const std::optional<ParsedLog> parsed = read_shown_lines(group, n);
    if (!parsed) {
        sink.changed_note();
        return false;
    }
    // The parsed log lives only until this function returns, so a sink must not hold on to the
    // reference.
    sink.begin_lines(*parsed, n);
    ParsedSource source(group, *parsed);
    walk_group(sink, group, source, hide_spam, colors);
    return true;
}

}  // namespace

SpeakerColors draw_hit_colors(const HitGroups& hits)
{
    SpeakerColors colors;
    colors.reserve(hits.size());
    for (const HitGroup& group : hits) {
        // Starts as null views, null meaning not drawn yet. With speakers 0, 1, 0 on three shown
        // lines, two colours are drawn and the third line finds its own filled in.
        QList<QByteArrayView> of_speaker(group.speakers.size());
        const qsizetype n = group.show_indices.size();
        for (qsizetype p = 0; p < n; ++p) {
            QByteArrayView& color = of_speaker[group.shown_speaker[p]];
            if (color.isNull())
                color = char_color_utf8(group.speaker_of_shown(p));
        }
        colors.append(std::move(of_speaker));
    }
    return colors;
}

void walk_hits(ResultsSink& sink, const HitGroups& hits, bool hide_spam,
               const SpeakerColors& colors, QList<qsizetype>* changed,
               const std::function<bool()>& stop)
{
    Q_ASSERT(colors.isEmpty() || colors.size() == hits.size());
    for (qsizetype g = 0; g < hits.size(); ++g) {
        if (stop && stop())
            return;
        // The walk stands first in the condition, so it runs whether or not the caller wants the
        // changed groups listed.
        if (!walk_group_of_log(sink, hits[g], hide_spam,
                               colors.isEmpty() ? QList<QByteArrayView>() : colors[g]) &&
            changed)
            changed->append(g);
    }
}

qsizetype ResultShape::changed_count() const
{
    return std::count_if(groups.cbegin(), groups.cend(), [](const Group& g) { return g.changed; });
}

qsizetype ResultShape::memory_bytes() const
{
    // Counts capacity rather than size, as that is what is allocated. The sizeof below does not
    // evaluate first(), so an empty list does no harm.
    qsizetype bytes = sizeof(*this) + groups.capacity() * qsizetype(sizeof(Group));
    for (const Group& g : groups)
        bytes += g.translated.capacity() * qsizetype(sizeof(g.translated.first()));
    return bytes;
}

ResultShape shape_left_by_scan(const HitGroups& hits)
{
    ResultShape shape;
    shape.groups.reserve(hits.size());
    for (const HitGroup& group : hits) {
        ResultShape::Group& g = shape.groups.emplace_back();
        g.translated = group.translated;
        // No log is of size -2.
        g.stamp = group.stamp.first >= 0 ? group.stamp : std::pair<qint64, qint64>(-2, 0);
    }
    return shape;
}

std::optional<ResultShape> shape_of(const HitGroups& hits, const ResultShape* known,
                                    const std::function<bool()>& stop)
{
    Q_ASSERT(!known || known->groups.size() == hits.size());
    ResultShape shape;
    shape.groups.reserve(hits.size());
    for (qsizetype g = 0; g < hits.size(); ++g) {
        // Taken before the reading: a write while it reads is seen the next time.
        const std::pair<qint64, qint64> stamp = log_stamp(hits[g].entry.path);
        // Equal stamps take over the whole record, its changed flag included, without opening the
        // log.
        if (known && known->groups[g].stamp == stamp) {
            shape.groups.append(known->groups[g]);
            continue;
        }
        // Asked only when a log has to be read: if every stamp matches, a shape is returned even
        // though stop holds.
        if (stop && stop())
            return std::nullopt;
        ResultShape::Group& group = shape.groups.emplace_back();
        group.stamp = stamp;
        ShapeSink sink(group);
        // The result can be ignored because the sink sets the changed flag itself through
        // changed_note.
        walk_group_of_log(sink, hits[g], false, {});
        group.translated.squeeze();
    }
    return shape;
}

void walk_shape(ResultsSink& sink, const HitGroups& hits, const ResultShape& shape, bool hide_spam,
                const SpeakerColors& colors)
{
    // Unlike walk_hits, this needs colours for every group; an empty list will not do unless there
    // are no groups.
    Q_ASSERT(shape.groups.size() == hits.size() && colors.size() == hits.size());
    for (qsizetype g = 0; g < hits.size(); ++g) {
        const HitGroup& group = hits[g];
        sink.header(group.entry);
        if (shape.groups[g].changed) {
            sink.changed_note();
            continue;
        }
        // Made anew for each group, since its cursor cannot go back. No begin_lines call is made
        // on this path, there being no parsed log to hand over.
        ShapeSource source(shape.groups[g]);
        walk_group(sink, group, source, hide_spam, colors[g]);
    }
}

void append_hits_html(QByteArray& out, const HitGroups& hits, bool hide_spam,
                      const SpeakerColors& colors, const OsConventions& os,
                      QList<qsizetype>* changed, qsizetype max_chars)
{
    HtmlSink sink(out, os, max_chars);
    walk_hits(sink, hits, hide_spam, colors, changed);
}

QString render_hits_html(const HitGroups& hits, bool hide_spam, const OsConventions& os)
{
    const SpeakerColors colors = draw_hit_colors(hits);
    // The UTF-8 scratch buffer is kept between calls, unless it grew huge.
    static QByteArray scratch;
    QByteArray& out = scratch;
    // Empties the buffer but keeps its memory for the next call.
    out.resize(0);
    append_hits_html(out, hits, hide_spam, colors, os);
    // Makes a string of its own, so it has to come before the buffer may be released.
    QString html = QString::fromUtf8(out);
    let_go_if_huge(out);
    return html;
}

}  // namespace qm
