/*
 * Shows the archive's text copies in a tree beside a reading pane and lets the user build, search,
 * refine, rename and read them. Loading, building and filtering go through _start_work, which runs
 * the job on a worker with its own copies of the data and hands the result back to the dialog.
 * _work records the kind of job and decides which controls are open meanwhile. The reading pane
 * has its own runner, so a copy can be opened while such a job runs. _archiv_data always holds the
 * whole archive; the tree may show only a day span or a search result.
 */
#include "archive/archivdialog.h"

#include "archive/archivrename.h"
#include "archive/export.h"
#include "base/allocator.h"
#include "display/lineview.h"
#include "display/resultsdocument.h"
#include "display/searchpanel.h"
#include "display/theme.h"
#include "display/widgets.h"
#include "logs/chatline.h"
#include "logs/spam.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

const QString TREE_STYLE =
    u"QTreeWidget { background: rgba(5, 18, 8, 160); border: 1px solid rgba(70, 110, 55, 150); "
    u"color: #d4e8cc; font-size: 12px; } "
    u"QTreeWidget::item { padding: 2px 4px; } "
    u"QTreeWidget::item:selected { background: rgba(30,80,25,200); color:#a8e890; }"_s;

const QColor CHARACTER_COLOR(0xc8, 0xa8, 0x4b);
const QColor FILE_COLOR(0xe6, 0xe6, 0xe6);

// Only copies carry a path. An empty result therefore means no item or a character's item, and the
// callers use it as that test.
QString path_of(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// How often the info line shows how far a job has come.
constexpr int PROGRESS_INTERVAL_MS = 100;

// What a build hands from the worker to the dialog. The index failure travels as text, because
// message boxes belong to the dialog's thread. After a stopped build `built` and `index_error`
// stay empty.
struct BuildOutcome {
    ArchivBuild build;
    QString built;  // the time written into the index
    QString index_error;
};

struct FilterOutcome {
    FilterResult result;
    ContentCache cache;  // the dialog's cache with the copies this filter read
};

}  // namespace

ArchivDialog::ArchivDialog(const QStringList& all_paths, QWidget* parent, const QString& index_file,
                           const OsConventions& os)
    : QDialog(parent)
    , _all_paths(all_paths)
    , _index_file(index_file.isEmpty() ? default_archiv_index_path() : index_file)
    , _os(os)
{
    // The widgets and runners must exist before the load starts, since starting it already sets
    // the info line and the search controls. The saved archive arrives later; until then the
    // dialog is empty.
    _build_ui();
    _try_load_saved();
}

// The runner, which goes with the dialog, drops the job still running.
ArchivDialog::~ArchivDialog()
{
    // A cache of a few GB takes a tenth of a second and more to free.
    release_in_background(std::move(_content_cache));
}

QString ArchivDialog::default_archiv_index_path()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(ARCHIV_INDEX_FILE_NAME.toString());
}

void ArchivDialog::_build_ui()
{
    setWindowTitle(u"Archiv \u2013 Bearbeitete Logs"_s);
    resize(1200, 820);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(3);
    outer->addWidget(splitter);

    auto* left = new QWidget;
    QVBoxLayout* lv = make_left_panel(left, 300, 6);

    // Enter in a field does only what the field does: Enter presses no button of this dialog,
    // least of all the one that rewrites the index (Space presses a focused one).
    _btn_build = new QPushButton(u"🔄  Archiv erstellen"_s);
    _btn_build->setAutoDefault(false);
    _btn_build->setObjectName(u"primary"_s);
    lv->addWidget(_btn_build);

    _lbl_info = new QLabel(ARCHIV_INFO_EMPTY.toString());
    _lbl_info->setObjectName(u"hint"_s);
    _lbl_info->setWordWrap(true);
    lv->addWidget(_lbl_info);

    add_section(lv, u"SUCHE"_s);

    _search_panel = new SearchPanel({u"Suchen..."_s, {}, {}, true});
    lv->addWidget(_search_panel);

    add_section(lv, u"CHARAKTERE"_s);

    _tree = new QTreeWidget;
    _tree->setObjectName(u"archiv_tree"_s);
    _tree->setColumnCount(1);
    _tree->setHeaderHidden(true);
    _tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tree->setStyleSheet(TREE_STYLE);
    _tree->setContextMenuPolicy(Qt::CustomContextMenu);
    lv->addWidget(_tree, 1);

    _view = new LineView;
    _view->setObjectName(u"archiv_view"_s);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    _view->set_html(ARCHIV_PANE_START.toString());
    _pane_runner = new WorkRunner(this, WorkRunner::Place::Pool);
    // The text the info line shows at rest. Progress overwrites the label, and _end_work puts this
    // text back, so a lasting change must be made here as well as in the label.
    _info_text = _lbl_info->text();
    _runner = new WorkRunner(this, WorkRunner::Place::Pool, PROGRESS_INTERVAL_MS);
    connect(_runner, &WorkRunner::progressed, this, &ArchivDialog::_show_progress);

    splitter->addWidget(left);
    splitter->addWidget(_view);
    // The two parts add up to the initial width of 1200.
    splitter->setSizes({300, 900});

    // Needs _search_panel, so it cannot move further up. Search opens once an archive is loaded or
    // built, refinement after the first search with hits.
    _enable_search(false);
    _enable_refine(false);

    auto* close_shortcut = new QShortcut(QKeySequence(u"Ctrl+W"_s), this);
    connect(close_shortcut, &QShortcut::activated, this, &QWidget::close);

    connect(_btn_build, &QPushButton::clicked, this, &ArchivDialog::_build_archiv);
    connect(_search_panel, &SearchPanel::search_requested, this, &ArchivDialog::_do_search);
    connect(_search_panel, &SearchPanel::reset_requested, this, &ArchivDialog::_reset_search);
    connect(_search_panel, &SearchPanel::refine_requested, this, &ArchivDialog::_do_refine);
    connect(_search_panel, &SearchPanel::history_chosen, this, &ArchivDialog::_restore);
    connect(_search_panel, &SearchPanel::day_span_changed, this,
            &ArchivDialog::_on_day_span_changed);
    connect(_tree, &QTreeWidget::itemClicked, this, &ArchivDialog::_on_click);
    connect(_tree, &QWidget::customContextMenuRequested, this, &ArchivDialog::_archiv_tree_menu);
    connect(_view, &QWidget::customContextMenuRequested, this, &ArchivDialog::_archiv_view_menu);
}

// Styles the title bar here rather than in the constructor, because the window is only being shown
// now.
void ArchivDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _style_titlebar(this);
}

// Stores what the dialog's data allows; _apply_control_states combines it with the running job. A
// job can thus close the controls for a while without anyone having to remember their earlier
// state.
void ArchivDialog::_enable_search(bool on)
{
    _search_on = on;
    _apply_control_states();
}

void ArchivDialog::_enable_refine(bool on)
{
    _refine_on = on;
    _apply_control_states();
}

// With both flags set, a running search leaves searching open and refinement closed, a running
// refinement leaves both open, and a load or build closes both.
void ArchivDialog::_apply_control_states()
{
    // While the archive is loaded or built there is nothing to search yet; while a search runs
    // there is no result to refine. A refinement that runs leaves everything open: a new
    // search or refinement takes its place.
    const bool listing = _work == Work::Load || _work == Work::Build;
    const bool search = _search_on && !listing;
    const bool refine = _refine_on && !listing && _work != Work::Search;
    _search_panel->enable_search(search);
    _search_panel->enable_refine(refine);
}

// ---- Work on workers ---------------------------------------------------------------------------

template <typename Result>
void ArchivDialog::_start_work(Work kind, std::function<Result(WorkProgress&)> job,
                               std::function<void(Result)> take)
{
    // Set before the job starts, because the control states and the progress text both depend on
    // it.
    _work = kind;
    _apply_control_states();
    _runner->start(std::move(job), [this, take = std::move(take)](Result result) {
        // Runs before `take`, so `take` finds _work at None and the resting text back in the info
        // line, and may replace that text. idle() follows last, when the result is in place.
        _end_work();
        take(std::move(result));
        Q_EMIT idle();
    });
    // Shows the kind of work at once instead of waiting for the first progress report; a search
    // starts with "0 von 0 Logs".
    _show_progress(0, 0);
}

// The reading pane counts too, although its runner never touches _work.
bool ArchivDialog::is_idle_for_tests() const
{
    return _work == Work::None && !_pane_runner->running();
}

void ArchivDialog::_end_work()
{
    _work = Work::None;
    _lbl_info->setText(_info_text);
    _apply_control_states();
}

// Ends the running job from the dialog's side without a result: the tree, the archive and the
// cache stay as they were. idle() is emitted here, just as after a job that finishes.
void ArchivDialog::_drop_work()
{
    if (!_runner->running())
        return;
    _runner->cancel();
    _end_work();
    Q_EMIT idle();
}

// `total` matters only for searches and refinements; a build shows just the number of folders read
// so far. With no work under way the label is left alone.
void ArchivDialog::_show_progress(qsizetype done, qsizetype total)
{
    switch (_work) {
    case Work::Load:
        _lbl_info->setText(u"Lade Archiv..."_s);
        break;
    case Work::Build:
        _lbl_info->setText(u"Erstelle Archiv... %1 Ordner gelesen"_s.arg(done));
        break;
    case Work::Search:
    case Work::Refine:
        _lbl_info->setText(u"Durchsuche Archiv... %1 von %2 Logs"_s.arg(done).arg(total));
        break;
    case Work::None:
        break;
    }
}

// ---- Index, build and tree --------------------------------------------------------------------

void ArchivDialog::_try_load_saved()
{
    // The job gets the file name by value and touches no member of the dialog, which may change or
    // close while the worker reads.
    _start_work<std::optional<ArchivIndex>>(
        Work::Load, [file = _index_file](WorkProgress&) { return load_archiv_index(file); },
        [this](std::optional<ArchivIndex> index) {
            // A missing index and an unreadable one look the same here: no message, the resting
            // text stays and searching remains closed until an archive is built.
            if (!index)
                return;
            _archiv_data = std::move(index->data);
            _info_text = archiv_info_text(index->built, _archiv_data);
            _lbl_info->setText(_info_text);
            _show_archive();
            _enable_search(true);
        });
}

// Writes _archiv_data as it stands now, on the calling thread, unlike a build, which saves on its
// worker. Returns an empty text on success, which _show_errors skips.
QString ArchivDialog::_save_index(const QString& built)
{
    const std::optional<FileFailure> failure =
        save_archiv_index(_index_file, built, _archiv_data, _os);
    return failure ? index_failure_text(*failure) : QString();
}

// Drops empty messages, so callers can pass every possible failure without testing it first. One
// real message among two gives a box with just that one, and none gives no box.
void ArchivDialog::_show_errors(const QStringList& messages)
{
    QStringList shown;
    for (const QString& message : messages)
        if (!message.isEmpty())
            shown.append(message);
    if (shown.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, u"Fehler"_s, shown.join(u"\n\n"_s), QMessageBox::Ok,
                    this);
    box.setObjectName(u"archiv_errors"_s);
    _exec_styled(&box);
}

void ArchivDialog::_build_archiv()
{
    // The index is written on the worker too, whole or not at all, unless the build was dropped
    // before: a dialog closed during a build leaves the saved index as it was.
    _start_work<BuildOutcome>(
        Work::Build,
        [paths = _all_paths, os = _os, file = _index_file](WorkProgress& progress) {
            BuildOutcome out;
            out.build = build_archiv(paths, os, &progress);
            // A cancelled walk ends early, so its data may lack folders; saving it would replace a
            // complete index with a partial one.
            if (progress.stopped())
                return out;
            // Taken once, so that the index file and the info line name the same time.
            out.built = archiv_time_text();
            if (const auto failure = save_archiv_index(file, out.built, out.build.data, os))
                out.index_error = index_failure_text(*failure);
            return out;
        },
        [this](BuildOutcome out) {
            _take_build(std::move(out.build), out.built, out.index_error);
        });
}

void ArchivDialog::_take_build(ArchivBuild build, const QString& built, const QString& index_error)
{
    // The cached contents belong to the archive before this build. The member is left empty, and
    // later searches fill it again.
    release_in_background(std::exchange(_content_cache, {}));
    _archiv_data = std::move(build.data);
    _info_text = archiv_info_text(built, _archiv_data);
    _lbl_info->setText(_info_text);
    _enable_search(true);

    // Earlier results refer to the old archive, so they go before the tree is filled from the new
    // one.
    _search.clear();
    _rebuild_history_buttons();
    _show_archive();

    // Comes last because the box waits for the user; by then the dialog already shows the new
    // archive. It also holds back idle(), which _start_work emits only after this returns.
    _show_errors(
        {build.failures.isEmpty() ? QString() : listing_failure_text(build.failures), index_error});
}

// Passes today's date anew on each call, so a dialog left open past midnight does not go on
// reckoning from the day before.
DaySpan ArchivDialog::_day_span() const
{
    return _search_panel->day_span(QDate::currentDate());
}

// Narrows on demand and leaves _archiv_data whole, so a wider span brings the other copies back
// without reading the index again.
ArchivData ArchivDialog::_shown_archive() const
{
    return narrowed(_archiv_data, _day_span(), _os);
}

void ArchivDialog::_show_archive()
{
    const ArchivData shown = _shown_archive();
    // The message appears only if the archive has characters and the span leaves none of them. An
    // empty archive gets no status, and any earlier status is cleared when there is something to
    // show.
    _search_panel->set_status(
        shown.isEmpty() && !_archiv_data.isEmpty() ? ARCHIV_NONE_IN_SPAN.toString() : QString());
    _rebuild_tree(shown);
}

void ArchivDialog::_on_day_span_changed()
{
    // While the search holds a pool, the tree keeps its result; the new span takes effect with the
    // next search, which reads it anew. During a load or build the archive is about to be
    // replaced, and taking the result redraws the tree anyway.
    if (_search.pool() || _archiv_data.isEmpty() || _work == Work::Load || _work == Work::Build)
        return;
    _show_archive();
}

void ArchivDialog::_rebuild_tree(const ArchivData& data)
{
    // Deletes every item, so pointers to items kept from before are no longer valid, and the
    // selection and the opened branches are lost.
    _tree->clear();
    for (const ArchivCharacter* character : data.sorted_characters()) {
        auto* top = new QTreeWidgetItem(_tree, {character->name});
        top->setForeground(0, CHARACTER_COLOR);
        for (const ArchivEntry& entry : character->entries) {
            auto* child = new QTreeWidgetItem(top, {entry.label});
            child->setForeground(0, FILE_COLOR);
            // The path under Qt::UserRole is what marks the item as a copy; the character's item
            // above gets none.
            child->setData(0, Qt::UserRole, entry.path);
        }
    }
}

// ---- Context menus and rename ------------------------------------------------------------------

QMenu* ArchivDialog::_make_tree_menu(const QPoint& pos)
{
    QMenu* menu = make_context_menu(this);
    // Null when the click hit empty space; path_of turns that into an empty path, and only the two
    // actions for the whole tree remain.
    QTreeWidgetItem* under = _tree->itemAt(pos);
    QList<QTreeWidgetItem*> selected_files;
    for (QTreeWidgetItem* item : _tree->selectedItems())
        if (!path_of(item).isEmpty())
            selected_files.append(item);

    if (!path_of(under).isEmpty()) {
        menu->addAction(u"Im Log-Viewer öffnen"_s, this, [this, under] { _on_click(under, 0); });
        menu->addSeparator();
    }
    // A rename changes the archive, the search and the cache that a running job works on.
    if (!path_of(under).isEmpty() && _work == Work::None) {
        // Several selected copies are renamed together, otherwise the one under the pointer.
        // Characters in the selection do not count: three copies and one character give a menu
        // text for 3.
        if (selected_files.size() > 1)
            menu->addAction(rename_menu_text(selected_files.size()), this,
                            [this, selected_files] { _rename_entry(selected_files); });
        else
            menu->addAction(rename_menu_text(1), this, [this, under] { _rename_entry({under}); });
        menu->addSeparator();
    }
    menu->addAction(u"Alle aufklappen"_s, _tree, &QTreeWidget::expandAll);
    menu->addAction(u"Alle einklappen"_s, _tree, &QTreeWidget::collapseAll);
    return menu;
}

void ArchivDialog::_archiv_tree_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(_make_tree_menu(pos));
    // The position is relative to the viewport, not to the tree widget, so it is the viewport that
    // maps it to the screen.
    menu->exec(_tree->viewport()->mapToGlobal(pos));
}

void ArchivDialog::_archiv_view_menu(const QPoint& pos)
{
    const std::unique_ptr<QMenu> menu(make_context_menu(this));
    add_text_view_actions(menu.get(), _view);
    menu->exec(_view->viewport()->mapToGlobal(pos));
}

void ArchivDialog::_rename_entry(const QList<QTreeWidgetItem*>& items)
{
    // The first item must be a copy, because its name fills the prompt; later items without a path
    // are just skipped. The test of _work is repeated here so that the rule does not depend on the
    // menu alone.
    if (items.isEmpty() || path_of(items.front()).isEmpty() || _work != Work::None)
        return;
    QStringList paths;
    for (const QTreeWidgetItem* item : items)
        if (const QString path = path_of(item); !path.isEmpty())
            paths.append(path);

    QInputDialog prompt(this);
    prompt.setObjectName(u"rename_prompt"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(RENAME_DIALOG_TITLE.toString());
    prompt.setLabelText(rename_prompt_text(paths, _os));
    prompt.setTextValue(rename_prefill(file_stem(_os.file_name(paths.front()))));
    prompt.setStyleSheet(STYLE + GOLD_BUTTON_RULE);
    // Runs once the prompt's own event loop turns, when its window is there to be styled. With the
    // prompt as context, the call lapses if the prompt is gone first.
    QTimer::singleShot(0, &prompt, [&prompt] { _style_titlebar(&prompt); });
    if (prompt.exec() != QDialog::Accepted)
        return;

    // Some copies may be renamed while others fail. The renamed ones are followed everywhere
    // below, and the errors are shown at the end.
    const RenameResult result = rename_copies(paths, prompt.textValue(), _os);
    // Every item of the copy follows, not only the clicked ones; a path stands once in the tree.
    for (int i = 0; i < _tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = _tree->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem* child = top->child(j);
            const QString path = path_of(child);
            for (const RenamedCopy& copy : result.renamed) {
                if (copy.old_path == path) {
                    child->setText(0, copy.label);
                    child->setData(0, Qt::UserRole, copy.new_path);
                    break;
                }
            }
        }
    }
    // The items in the tree hold copies of the paths, so the data behind them needs the same
    // change. Otherwise a step restored from the history would bring back paths that no longer
    // exist.
    follow_renames(result.renamed, _archiv_data, _search, _content_cache);

    // Must follow the change to _archiv_data: an index saved with the old paths would lose the
    // renamed copies at the next load, which leaves out entries whose files are gone.
    const QString index_error = _save_index(archiv_time_text());
    _show_errors(
        {result.errors.isEmpty() ? QString() : rename_error_text(result.errors), index_error});
}

// ---- Search, refinement, history and reading pane ----------------------------------------------

SearchMode ArchivDialog::_mode() const
{
    return _search_panel->mode();
}

SearchMode ArchivDialog::_refine_mode() const
{
    return _search_panel->refine_mode();
}

void ArchivDialog::_do_search()
{
    if (_work == Work::Load || _work == Work::Build)
        return;
    const QString typed = _search_panel->search_text();
    const auto request = _search.search_request(typed, _mode(), _archiv_data, _day_span(), _os);
    // Without a request no job starts, and the tree, the status and a filter already running stay
    // as they are.
    if (!request)
        return;
    // Nothing is read for a span without copies, and the search before stays as it was.
    if (request->data.isEmpty()) {
        _search_panel->set_status(ARCHIV_NONE_IN_SPAN.toString());
        return;
    }
    _start_filter(*request, typed);
}

void ArchivDialog::_do_refine()
{
    if (_work == Work::Load || _work == Work::Build)
        return;
    const QString typed = _search_panel->refine_text();
    // Unlike a search, this passes neither the archive nor the day span; _search supplies the data
    // from what it already holds.
    if (const auto request = _search.refine_request(typed, _refine_mode()))
        _start_filter(*request, typed);
}

void ArchivDialog::_start_filter(const FilterRequest& request, const QString& typed)
{
    // The filter fills a copy of the cache, which replaces the dialog's one with the result.
    _start_work<FilterOutcome>(
        request.refine ? Work::Refine : Work::Search,
        [request, cache = _content_cache](WorkProgress& progress) mutable {
            FilterOutcome out;
            out.result =
                filter_archiv(request.data, request.pattern, request.mode, cache, &progress);
            out.cache = std::move(cache);
            return out;
        },
        [this, request, typed](FilterOutcome out) {
            _take_filter(request, typed, std::move(out.result), std::move(out.cache));
        });
}

void ArchivDialog::_take_filter(const FilterRequest& request, const QString& typed,
                                FilterResult result, ContentCache cache)
{
    // Kept even when nothing was found, since the copies were read all the same and the next
    // filter can use them.
    _content_cache = std::move(cache);
    const SearchOutcome outcome = _search.take(request, std::move(result));
    // Without hits the tree and the typed text stay, so the user can correct the term and try
    // again.
    if (outcome == SearchOutcome::NoHits) {
        if (!request.refine)
            _rebuild_history_buttons();
        _search_panel->set_status(ARCHIV_NO_HITS.toString());
        return;
    }
    const ArchivSearchStep* step = _search.last_step();
    _search_panel->set_status(archiv_status_text(step->count));
    // Draws the step's own data, not the archive, so the tree holds only the copies that matched.
    _rebuild_tree(step->data);
    _rebuild_history_buttons();
    // The field is emptied unless the user has typed something new while the filter ran.
    if (request.refine && _search_panel->refine_text() == typed)
        _search_panel->clear_refine_text();
    else if (!request.refine && _search_panel->search_text() == typed)
        _search_panel->clear_search_text();
    // A refinement needs a result to work on, so the first search with hits opens it; after a
    // refinement it is open already.
    if (!request.refine)
        _enable_refine(true);
}

// Returns to the archive within the current day span; the span itself is not reset.
void ArchivDialog::_reset_search()
{
    // Has to come first: a filter still running would otherwise deliver its result after the reset
    // and fill the tree again.
    if (_filtering())
        _drop_work();
    _search.clear();
    _rebuild_history_buttons();
    _search_panel->set_status({});
    _search_panel->clear_search_text();
    _search_panel->clear_refine_text();
    _enable_refine(false);
    if (!_archiv_data.isEmpty())
        _show_archive();
}

void ArchivDialog::_rebuild_history_buttons()
{
    _search_panel->set_history(_search.history_texts());
}

// Brings back a stored step with its tree and count, without reading any copy again. A running
// filter is dropped first, so that its result cannot replace the chosen step.
void ArchivDialog::_restore(qsizetype idx)
{
    if (_filtering())
        _drop_work();
    const ArchivSearchStep* step = _search.restore(idx);
    // An index without a step leaves the view unchanged, though a running filter has been dropped
    // by then.
    if (!step)
        return;
    _search_panel->set_status(archiv_status_text(step->count));
    _rebuild_tree(step->data);
    _rebuild_history_buttons();
}

void ArchivDialog::_on_click(QTreeWidgetItem* item, int /*col*/)
{
    const QString path = path_of(item);
    // A click on a character opens nothing and leaves the pane as it is.
    if (path.isEmpty())
        return;
    // Read anew on every click, so that the pane shows the copy as it is now; Dialog lines are
    // spam under an empty path, which no release names.
    _pane_runner->start(
        [path, os = _os](WorkProgress&) {
            // Reading, parsing and building the rows all happen on the worker; the dialog's thread
            // only hands the finished rows to the view.
            const ParsedLog lines = read_parsed_lines(path);
            return LogRows::build(lines, detect_dialog_spam(lines, QString()), true,
                                  LogRows::Look::Archive, file_stem(os.file_name(path)).toString());
        },
        [this](const std::shared_ptr<LogRows>& rows) { _view->set_rows(rows); });
}

}  // namespace qm
