/*
 * Builds the selection in one pass over the groups, each with its own set of option ids.
 */
#include "core/modifier_selection.h"

namespace tarvo::core {

QMap<qint64, QSet<qint64>> firstModifierSelection(const QList<ModifierGroupChoice>& groups)
{
    QMap<qint64, QSet<qint64>> selection;
    for (const ModifierGroupChoice& group : groups) {
        QSet<qint64> chosen;
        for (const ModifierGroupChoice::Option& option : group.options) {
            if (option.isDefault)
                chosen.insert(option.id);
        }
        if (chosen.isEmpty() && group.required && !group.options.isEmpty())
            chosen.insert(group.options.first().id);
        // Empty sets are stored too, so each group id has an entry; a repeated group id replaces
        // the earlier set.
        selection.insert(group.id, chosen);
    }
    return selection;
}

} // namespace tarvo::core
