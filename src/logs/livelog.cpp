/*
 * Folds follow steps into one standing state: the chat lines of the followed file and a
 * translation map per combat log. A step's chat part is applied first, then its combat parts, then
 * the list that orders the combat files. Steps must come in the order they were made, since an
 * append extends what earlier ones left. The joined translations are built anew on each request.
 */
#include "logs/livelog.h"

namespace qm {

LiveLog::Change LiveLog::take(const FollowStep& step)
{
    using Kind = TailStep::Kind;
    Change change;
    if (step.chat_path != _path) {
        _path = step.chat_path;
        _lines = ParsedLog();
        change.reset = true;
    }
    switch (step.chat.kind) {
    case Kind::Reread:
        _lines = step.chat_lines;
        change.reset = true;
        break;
    case Kind::Appended:
        change.first_new = _lines.size();
        // A day's log never nears the 4 GiB the offsets can address; should one, it is read
        // from its new part on.
        if (!_lines.append(step.chat_lines)) {
            _lines = step.chat_lines;
            change.reset = true;
        }
        break;
    case Kind::Missing:
        change.gone = true;
        break;
    case Kind::Unchanged:
        break;
    }
    // A reset outranks an append: with 120 lines held, 3 appended ones give 120, a replaced log 0.
    // Other steps point past the end, so no old line passes for new.
    if (change.reset)
        change.first_new = 0;
    else if (step.chat.kind != Kind::Appended)
        change.first_new = _lines.size();

    for (const FollowStep::Combat& c : step.combat) {
        change.translations = true;
        switch (c.step.kind) {
        case Kind::Reread:
            _combat.insert(c.path, c.translations);
            break;
        case Kind::Appended: {
            TranslationMap& map = _combat[c.path];
            for (auto it = c.translations.cbegin(); it != c.translations.cend(); ++it)
                map[it.key()] += it.value();
            break;
        }
        case Kind::Missing:
            _combat.remove(c.path);
            break;
        case Kind::Unchanged:
            break;
        }
    }
    if (step.combat_files != _combat_files) {
        _combat_files = step.combat_files;
        change.translations = true;
    }
    return change;
}

TranslationMap LiveLog::translations() const
{
    TranslationMap all;
    // The hash has no order of its own; this list decides whose values come first under a shared
    // key.
    for (const QString& file : _combat_files) {
        const auto map = _combat.constFind(file);
        if (map == _combat.cend())
            continue;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            all[it.key()] += it.value();
    }
    return all;
}

}  // namespace qm
