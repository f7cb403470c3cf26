#pragma once

#include "app/osconventions.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"

#include <QDialog>
#include <QString>

class QMenu;
class QPoint;
class QPushButton;
class QShowEvent;
class QTextEdit;

namespace qm {

class DocumentFeed;

// One whole chat log, with its own spam toggle and the release of single Dialog lines from
// the spam rule for the rest of the run. The log is read and its markup parsed off the GUI
// thread; the speaker colours are drawn on it, in rendering order.
class LogViewerDialog final : public QDialog {
    Q_OBJECT

public:
    explicit LogViewerDialog(const QString& path, QWidget* parent = nullptr,
                             const OsConventions& os = OsConventions::host());

    const QString _path;  // exactly as the file list carries it: the whitelist key
    ParsedLog _parsed_cache;
    SpamSet _spam_cache;
    QPushButton* _spam_log_btn = nullptr;
    QTextEdit* view = nullptr;
    DocumentFeed* _feed = nullptr;

    // Reads the log in the background and renders it once read.
    void _load(const QString& path);
    // Renders every line again; nothing before the log is read.
    void _render_log();
    void _context_menu(const QPoint& pos);
    // What the context menu offers for a right-click on the link target `anchor` (empty when
    // the click is not on a link): the release entry for a linked spam line, then copying.
    void _fill_context_menu(QMenu* menu, const QString& anchor);
    void _whitelist(qsizetype line_idx);

    bool loaded() const { return _loaded; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _toggle_spam_log();

    bool _loaded = false;
};

}  // namespace qm
