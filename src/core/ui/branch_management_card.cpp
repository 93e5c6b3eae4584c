/*
 * Lays the card out once in the constructor; afterwards only the text of the summary label
 * changes. The constructor's last step and the source's changed signal both lead to redraw, which
 * passes the current branch name and count through summaryText. A click on the button hands this
 * card to the source, which opens the management screen. The source is held by a QPointer, so both
 * paths test it before use.
 */
#include "core/ui/branch_management_card.h"

#include "core/branch_summary_source.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

namespace tarvo::core {

BranchManagementCard::BranchManagementCard(BranchSummarySource& branches, QWidget* parent)
    : DecoratedBox({}, parent)
    , m_branches(&branches)
{
    BoxDecoration box = cardDecoration();
    box.radius = 12;
    box.shadows = { { colors::withOpacity(Qt::black, 0.08), 6, { 0, 1 } } };
    // The base began with an empty decoration; going through setDecoration installs the shadow
    // effect as well as storing the values.
    setDecoration(box);

    auto* column = makeColumn(this);
    column->setContentsMargins(20, 20, 20, 20);
    auto* heading = makeRow(10);
    heading->addWidget(new KitIconView(KitIcon::named(QStringLiteral("apartment")), 24, colors::primaryBlue, this));
    heading->addWidget(makeLabel(QStringLiteral("Şube Yönetimi"), 16, 700, colors::headingInk, 0, this), 1);
    column->addLayout(heading);
    column->addSpacing(8);
    m_summary = makeLabel(QString(), 14, 400, QColor(0x60, 0x7D, 0x8B), 0, this);
    m_summary->setLineHeight(1.4);
    column->addWidget(m_summary);
    column->addSpacing(14);
    KitButtonStyle style = KitButtonStyle::filled(colors::primaryBlue);
    style.radius = 20;
    m_manage = new KitButton(QStringLiteral("Şubeleri Yönet"), style, KitIcon::named(QStringLiteral("open_in_new")), this);
    column->addWidget(m_manage, 0, Qt::AlignLeft);
    column->addStretch(1); // a card stretched by its row keeps its content at the top
    connect(m_manage, &QAbstractButton::clicked, this, [this] {
        if (m_branches)
            m_branches->openBranchManagement(this);
    });
    connect(&branches, &BranchSummarySource::changed, this, &BranchManagementCard::redraw);
    // Has to follow the creation of m_summary, which redraw writes to without a test.
    redraw();
}

// Only a missing name becomes "Ana Hesap"; a name that is present but empty is shown as it stands.
// No active branch and a count of 3 give "Aktif şube: Ana Hesap · 3 şube tanımlı."
QString BranchManagementCard::summaryText(const std::optional<QString>& activeBranch, int branchCount)
{
    const QString name = activeBranch ? *activeBranch : QStringLiteral("Ana Hesap");
    return QStringLiteral("Aktif şube: ") + name + QStringLiteral(" · ") + QString::number(branchCount)
        + QStringLiteral(" şube tanımlı. Şube bilgilerini masaüstü ve mobil uygulamadan yönetebilirsiniz.");
}

void BranchManagementCard::redraw()
{
    if (!m_branches)
        return;
    m_summary->setText(summaryText(m_branches->activeBranchName(), m_branches->branchCount()));
}

} // namespace tarvo::core
