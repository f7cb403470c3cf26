#pragma once

#include "display/lineview.h"
#include "display/resultsrender.h"
#include "logs/logentry.h"
#include "logs/spam.h"
#include "logs/translations.h"
#include "search/textmatch.h"

#include <QString>
#include <QStringView>

#include <memory>

namespace qm {

// The view stands over the window's picture, whose light patches swallow the dark grey that the
// markup gives context lines: on screen they take a lighter shade of it. The markup written
// out (the driver's HTML) keeps its own.
inline constexpr QStringView CONTEXT_COLOR_ON_SCREEN = u"#b0bac9";
// The results view's markup with the colours it takes on screen: what its rows show.
QString on_screen(QString markup);

// The results view's rows: one per block that the view's markup (append_hits_html, with
// CONTEXT_COLOR_ON_SCREEN for the context lines) gives, in the same order and with the same
// text and formats, but kept as references into the result (a group, a shown line, what the
// row shows of it) until a row is drawn or copied; then its group's lines are read from the
// log again, a few groups being kept. Every shown line of the result is a row. The view has a
// group read off the GUI thread (ready, fetch, take): a log of many megabytes takes tens of
// milliseconds to read.
class ResultsRows final : public LineRows {
public:
    // The rows of a result whose logs `shape` holds what is needed of: no log is read, so the
    // rows for the other state of the spam toggle come at the cost of walking the groups'
    // line numbers. Any thread.
    static std::shared_ptr<ResultsRows> build(const HitGroups& hits, const ResultShape& shape,
                                              bool hide_spam, const SpeakerColors& colors,
                                              const OsConventions& os);

    enum class Kind : quint8 { Header, Changed, Gap, Hit, Context, Spam, Collapsed, Translation };
    struct Ref {
        qint32 group;
        qint32 position;  // the shown line, for the kinds that show one; -1 for the header
                          // and the note of a changed log, the next line's for a gap
        qint32 extra;     // a notice's count, a translation's place under its line
        Kind kind;
        quint8 color;  // of the speaker, a place in CHAR_COLORS
    };

    qsizetype size() const override { return _refs->size(); }
    RowText row(qsizetype i) const override;
    RowMargins margins(qsizetype i) const override;
    void margins_of(qsizetype from, qsizetype count, RowMargins* out) const override;
    std::shared_ptr<const LineRows> for_worker() const override;
    // The search term is marked in the hit lines.
    bool marks_term(qsizetype i) const override { return ref(i).kind == Kind::Hit; }
    bool ready(qsizetype i) const override;
    std::shared_ptr<const RowsFetched> fetch(const QList<qsizetype>& rows) const override;
    void take(std::shared_ptr<const RowsFetched> fetched) const override;

    // The groups read so far, for rows of the same result made again (GUI thread). Before the
    // new rows are shown, on the thread that built them, they take those and read the groups
    // of the `count` rows from row `from`, so that the rows in sight are drawn at once.
    std::shared_ptr<const RowsFetched> kept_groups() const;
    void read_ahead(const std::shared_ptr<const RowsFetched>& kept, qsizetype from,
                    qsizetype count);

    const Ref& ref(qsizetype i) const { return (*_refs)[i]; }
    // The first row of group `g` (its header), and the number of groups.
    qsizetype first_row_of_group(qsizetype g) const;
    qsizetype group_count() const { return _hits.size(); }
    // The row that shows shown line `position` of group `group` (-1: the header), or the
    // notice of the folded run it is in; for keeping a place when the rows are made again.
    qsizetype row_of(qint32 group, qint32 position) const;
    // The line of the log that row `i` stands for, by its index in the log: a shown line's
    // own, a notice's first, the first one a gap leaves out, a header's first hit; -1 for the
    // note of a changed log.
    qsizetype log_line_of_row(qsizetype i) const;
    const LogEntry& entry_of_row(qsizetype i) const { return _hits[ref(i).group].entry; }
    // Whether these are rows of `hits` itself (not of an equal copy).
    bool holds(const HitGroups& hits) const { return _hits.constData() == hits.constData(); }
    // Bytes the rows hold beyond the result (for the benchmark).
    qsizetype memory_bytes() const;

private:
    ResultsRows(HitGroups hits, OsConventions os, std::shared_ptr<const QList<Ref>> refs);
    // A group's shown lines, read again from its log; absent when the log changed.
    using Lines = std::shared_ptr<const std::optional<ParsedLog>>;
    struct Read {
        qint32 group;
        Lines lines;
    };
    // The lines of row `row`'s group, read on this thread when they are not kept.
    const ParsedLog* _lines_of(qsizetype row) const;
    const Read* _kept(qint32 group) const;
    // Keeps `read`, the latest first, and lets go of the oldest beyond `keep_at_least` and a few.
    void _keep(QList<Read> read) const;
    // Any thread: reads the groups of `rows` that `have` does not hold.
    QList<Read> _read_groups(const QList<qsizetype>& rows, const QList<Read>& have) const;

    HitGroups _hits;
    OsConventions _os;
    std::shared_ptr<const QList<Ref>> _refs;
    mutable QList<Read> _read;
};

// The rows of one whole log: its lines in order, Dialog spam folded into notices or shown as
// spam lines, each row as the log viewer's markup (or the archive's reading pane's, with the
// copy's name above) would make its block. Log text is cut after VIEW_TEXT_CHARS characters as
// in the markup: a row of a megabyte would still hold the GUI thread while it is laid out.
// Under each ordinary line may stand its translations, as the results view places them, and a
// line whose message holds a watched word is drawn as the results view draws a hit.
class LogRows final : public LineRows {
public:
    enum class Look : quint8 {
        Viewer,  // spam lines linked to "spam:{index}", notices in the viewer's grey
        Archive  // a header with the copy's name, notices in the results' green
    };
    struct Extras {
        TranslationMap translations;  // none: no translation rows
        // Case-insensitive literal words; a line whose cleaned message holds one is marked.
        QList<std::shared_ptr<const FoldedPattern>> watched;
    };
    // Draws the speaker colours of the lines not folded, in order. A header stands above the
    // lines in the archive's look always, in the viewer's when it is given. Any thread.
    static std::shared_ptr<LogRows> build(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                                          Look look, const QString& header = {},
                                          const Extras& extras = {});

    qsizetype size() const override { return _refs->size(); }
    RowText row(qsizetype i) const override;
    RowMargins margins(qsizetype i) const override;
    void margins_of(qsizetype from, qsizetype count, RowMargins* out) const override;
    std::shared_ptr<const LineRows> for_worker() const override;

    // The row that shows line `line` (the notice of its run when it is folded), and the first
    // line that row `row` shows; -1 for a row that shows none.
    qsizetype row_of_line(qsizetype line) const;
    qsizetype line_of_row(qsizetype row) const;
    qsizetype memory_bytes() const;
    // The lines drawn marked for a watched word.
    qsizetype marked_lines() const noexcept { return _marked; }

    // Marked: an ordinary line drawn as a hit. Translation: one translation under line `line`,
    // `count` its place among the line's.
    enum class Kind : quint8 { Header, Plain, Spam, Collapsed, Marked, Translation };
    struct Ref {
        qint32 line;
        qint32 count;  // of a notice
        Kind kind;
        quint8 color;
    };
    const Ref& ref(qsizetype i) const { return (*_refs)[i]; }

private:
    LogRows(ParsedLog parsed, Look look, QString header, TranslationMap translations,
            std::shared_ptr<const QList<Ref>> refs, qsizetype marked);

    ParsedLog _parsed;
    Look _look;
    QString _header;
    TranslationMap _translations;
    std::shared_ptr<const QList<Ref>> _refs;
    qsizetype _marked = 0;
};

}  // namespace qm
