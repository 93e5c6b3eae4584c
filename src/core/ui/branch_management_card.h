#pragma once

#include "core/ui/decorated_box.h"

#include <QPointer>

namespace tarvo::core {

class BranchSummarySource;
class KitLabel;
class KitButton;

// The branch card of the settings page: the active branch and the number of branches, redrawn on every
// change of the branch service, and the way into the branch management screen.
class BranchManagementCard : public DecoratedBox {
    Q_OBJECT
public:
    explicit BranchManagementCard(BranchSummarySource& branches, QWidget* parent = nullptr);

    KitLabel* summaryLabel() const { return m_summary; }
    KitButton* manageButton() const { return m_manage; }

    static QString summaryText(const std::optional<QString>& activeBranch, int branchCount);

private:
    void redraw();

    QPointer<BranchSummarySource> m_branches;
    KitLabel* m_summary;
    KitButton* m_manage;
};

} // namespace tarvo::core
