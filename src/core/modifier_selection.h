#pragma once

#include <QList>
#include <QMap>
#include <QSet>

namespace tarvo::core {

// What the first choice of the product options dialog reads of one modifier group.
struct ModifierGroupChoice {
    qint64 id = 0;
    bool required = false; // is_required = 1
    struct Option {
        qint64 id = 0;
        bool isDefault = false; // is_default = 1
    };
    QList<Option> options;
};

// The selection the dialog opens with, group by group: the group's default options; without
// defaults, the first option of a required group; nothing for an optional group or one without options.
QMap<qint64, QSet<qint64>> firstModifierSelection(const QList<ModifierGroupChoice>& groups);

} // namespace tarvo::core
