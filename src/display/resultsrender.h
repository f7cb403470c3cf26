#pragma once

#include "display/linehtml.h"
#include "search/hitgroup.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace qm {

// The results view's HTML for a scan result: per file a header, the shown lines with hits
// marked, gap markers, Dialog spam folded into notices (hide_spam) or shown in red, and the
// day's translations under each ordinary line. Draws a speaker colour for every shown line,
// folded spam included. GUI thread only (the colour map).
QString render_hits_html(const HitGroups& hits, bool hide_spam, const OsConventions& os);

// The same in two steps, so that the slow second one can leave the GUI thread: the colours
// are drawn first, in rendering order, and the markup is built from them later. The groups
// keep line numbers only; the markup step reads each group's lines from its log again.

// The speakers' colours of a result: for each group, one per entry of its `speakers`, in the
// order of CHAR_COLORS' names. The views point into the colour table, which lives for the
// whole run.
using SpeakerColors = QList<QList<QByteArrayView>>;

// Draws a colour for every shown line, folded spam included, in rendering order; a speaker
// is asked for once per group, as asking again would give the same. GUI thread only.
SpeakerColors draw_hit_colors(const HitGroups& hits);

// The pieces of the results view in the order they stand, for whatever makes the view of
// them: the markup below, or the view's document built directly (resultsdocument.h).
class ResultsSink {
public:
    virtual ~ResultsSink() = default;
    // A group's log could be read; `parsed` holds its first `count` shown lines.
    virtual void begin_lines(const ParsedLog& parsed, qsizetype count) = 0;
    virtual void header(const LogEntry& entry) = 0;
    // Shown line `position` of the current group comes next (whatever it gives, if anything).
    virtual void at_shown(qsizetype /*position*/) {}
    // Stands under the header of a log that changed since the search, instead of its lines.
    virtual void changed_note() = 0;
    // Lines between two shown ones were left out.
    virtual void gap() = 0;
    virtual void hit_line(const ParsedLine& line, QByteArrayView color) = 0;
    virtual void context_line(const ParsedLine& line) = 0;
    virtual void spam_line(const ParsedLine& line) = 0;
    virtual void collapsed_spam(qsizetype count) = 0;
    virtual void translation(const Translation& t) = 0;
};

// Walks the groups with the colours that draw_hit_colors gave for them, reading each group's
// lines from its log. A log that is gone or was changed otherwise than by appending gets its
// header and the note instead of other lines; the positions of such groups go to `changed`.
// `stop` is asked between groups: when it holds, the walk ends there. Touches no shared
// state, so any thread may call it.
void walk_hits(ResultsSink& sink, const HitGroups& hits, bool hide_spam,
               const SpeakerColors& colors, QList<qsizetype>* changed = nullptr,
               const std::function<bool()>& stop = {});

// What a walk takes from the logs besides the groups' own records, gathered by reading each
// log once: which logs changed since the search, and how many translations stand under each
// shown line. With it the walk for either state of the spam toggle is made again without
// reading a log.
struct ResultShape {
    struct Group {
        bool changed = false;
        // (shown line, translations under it), by shown line; lines without any left out.
        QList<std::pair<qint32, qint32>> translated;
        // The log's size and time of change when it was read.
        std::pair<qint64, qint64> stamp{-1, 0};
    };
    QList<Group> groups;

    qsizetype changed_count() const;
    qsizetype memory_bytes() const;
};

// The shape the scan left in the groups, read from no log: as shape_of would give it for the
// logs as the scan read them. A group of which the scan knew no stamp has one that no log has,
// so shape_of reads its log.
ResultShape shape_left_by_scan(const HitGroups& hits);

// Reads the logs of `hits`: those written since `known` (a shape of the same groups) was
// made, or all without it. Absent when `stop` held before the end. Any thread.
std::optional<ResultShape> shape_of(const HitGroups& hits, const ResultShape* known = nullptr,
                                    const std::function<bool()>& stop = {});

// The walk of walk_hits from a shape of the same groups: the same calls in the same order,
// but each line and translation handed to the sink is an empty one. Any thread.
void walk_shape(ResultsSink& sink, const HitGroups& hits, const ResultShape& shape, bool hide_spam,
                const SpeakerColors& colors);

// Appends the markup of the groups with the colours that draw_hit_colors gave for them,
// reading each group's lines from its log. A log that is gone or was changed otherwise than
// by appending shows its header and a note instead of other lines; the positions of such
// groups go to `changed`. Log text is cut after `max_chars` characters (linehtml.h). Touches
// no shared state, so any thread may call it.
void append_hits_html(QByteArray& out, const HitGroups& hits, bool hide_spam,
                      const SpeakerColors& colors, const OsConventions& os,
                      QList<qsizetype>* changed = nullptr, qsizetype max_chars = WHOLE_TEXT);

}  // namespace qm
