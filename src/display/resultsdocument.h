#pragma once

#include "display/lineview.h"
#include "display/resultsrender.h"
#include "logs/spam.h"
#include "logs/translations.h"
#include "search/textmatch.h"

#include <QCache>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

class QTextDocument;

namespace qm {

// The view stands over the window's picture, whose light patches swallow the dark grey that the
// markup gives context lines: on screen they take a lighter shade of it. The markup written
// out (the driver's HTML) keeps its own.
inline constexpr QStringView CONTEXT_COLOR_ON_SCREEN = u"#b0bac9";
// The results view's markup with the colours it takes on screen.
QString on_screen(QString markup);

// Fills `doc` (new and empty, set up like the results view's) with exactly the document that
// setHtml(on_screen(results_view_html(...))) makes of the same arguments: the same blocks, text and
// formats. Qt's HTML import takes seconds for tens of thousands of lines, while writing the
// blocks through a cursor takes a fraction of that, so the view's document is built here
// without markup. Should a text hold a character that the import turns into a block of its
// own, the markup is parsed after all. `stop` is asked between groups; once it holds, the
// document is left unfinished. Any thread.
void fill_results_document(QTextDocument& doc, const HitGroups& hits, const ViewCut& cut,
                           bool hide_spam, const LineColors& colors, const OsConventions& os,
                           QList<qsizetype>* changed = nullptr,
                           const std::function<bool()>& stop = {});

// The results view's rows: one per block of the document above, in the same order and with the
// same text and formats, but kept as references into the result (a group, a shown line, what
// the row shows of it) until a row is drawn or copied; then its group's lines are read from
// the log again, a few groups being kept. No cut: every shown line of the result is a row.
class ResultsRows final : public LineRows {
public:
    // Walks the result as the document above does, reading each log once; `stop` is asked
    // between groups, and once it holds the rows are left unfinished. Any thread.
    static std::shared_ptr<ResultsRows> build(const HitGroups& hits, bool hide_spam,
                                              const LineColors& colors, const OsConventions& os,
                                              QList<qsizetype>* changed = nullptr,
                                              const std::function<bool()>& stop = {});

    enum class Kind : quint8 { Header, Changed, Gap, Hit, Context, Spam, Collapsed, Translation };
    struct Ref {
        qint32 group;
        qint32 position;  // the shown line, for the kinds that show one
        qint32 extra;     // a notice's count, a translation's place under its line
        Kind kind;
        quint8 color;  // of the speaker, a place in CHAR_COLORS
    };

    qsizetype size() const override { return _refs->size(); }
    RowText row(qsizetype i) const override;
    RowMargins margins(qsizetype i) const override;
    std::shared_ptr<const LineRows> for_worker() const override;
    // The search term is marked in the hit lines.
    bool marks_term(qsizetype i) const override { return ref(i).kind == Kind::Hit; }

    const Ref& ref(qsizetype i) const { return (*_refs)[i]; }
    // The first row of group `g`, and the group of row `i`.
    qsizetype first_row_of_group(qsizetype g) const;
    // Bytes the rows hold beyond the result (for the benchmark).
    qsizetype memory_bytes() const;

private:
    ResultsRows(HitGroups hits, OsConventions os, std::shared_ptr<const QList<Ref>> refs);
    const ParsedLog* _lines_of(qint32 group) const;

    HitGroups _hits;
    OsConventions _os;
    std::shared_ptr<const QList<Ref>> _refs;
    // A group's shown lines, read again from its log; absent when the log changed.
    mutable QCache<qint32, std::optional<ParsedLog>> _read;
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
