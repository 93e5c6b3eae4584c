/*
 * Draws the small widgets with which the branch screens show and choose branches, and gives them
 * shared wording and colours for messages, backup times and register states. BranchSwitcher is the
 * only one that follows the data: on each change notice from BranchService it throws its contents
 * away and builds them again, so a choice in its menu goes to the service and comes back as a
 * redraw. The others are built once from the values handed to their constructors. They keep no
 * choice of their own and report taps through the callbacks they were given.
 */
#include "branches/ui/branch_widgets.h"

#include "branches/branch_service.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QCursor>
#include <QMenu>

namespace tarvo::branches::ui {

namespace {

const QColor kSwitcherBlue(0x0D, 0x47, 0xA1);
const QColor kOnlineGreen(0x2E, 0x7D, 0x32);
const QColor kBackupOrange(0xEF, 0x6C, 0x00);
const QColor kOfflineRed(0xC6, 0x28, 0x28);
const QColor kRevenueBlue(0x15, 0x65, 0xC0);

// Starts from the kit's card and overrides only the corner and the border, so whatever else
// cardDecoration() sets carries over to the register and revenue tiles alike.
core::BoxDecoration tileDecoration()
{
    core::BoxDecoration box = core::cardDecoration();
    box.radius = 12;
    box.borderColor = core::colors::hairline;
    box.borderWidth = 1;
    return box;
}

} // namespace

QColor branchMessageColor(BranchMessageTone tone)
{
    // The switch has no default, so a compiler can warn when a new tone is left out. Failure
    // breaks out to the last return, which also catches a value outside the enumeration.
    switch (tone) {
    case BranchMessageTone::success:
        return core::colors::success;
    case BranchMessageTone::refusal:
        return core::colors::warning;
    case BranchMessageTone::failure:
        break;
    }
    return core::colors::error;
}

void showBranchMessage(QWidget* screen, const QString& text, BranchMessageTone tone)
{
    core::showInfoSnackBar(screen, text, branchMessageColor(tone), core::kLongSnackBarMs);
}

QString formatBackupTime(const std::optional<QDateTime>& time)
{
    // An invalid QDateTime counts as no backup too; toString() would turn it into an empty text
    // and leave a gap in the tile.
    if (!time || !time->isValid())
        return QStringLiteral("Yedek yok");
    // A backup at 21:30 UTC, read on a machine at UTC+3, shows as 00:30 of the next day.
    return time->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

BranchNameLabel::BranchNameLabel(const QString& name, bool withArrow, std::function<void()> onTap, QWidget* parent)
    : core::DecoratedBox({}, parent)
    , m_arrow(withArrow)
{
    core::BoxDecoration box;
    box.fill = core::colors::withOpacity(Qt::white, 0.08);
    box.radius = 10;
    box.borderColor = core::colors::withOpacity(Qt::white, 0.14);
    box.borderWidth = 1;
    setDecoration(box);
    auto* row = core::makeRow(this, 8);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 16,
                       core::colors::withOpacity(Qt::white, 0.85), this),
        0, Qt::AlignVCenter);
    m_name = core::makeLabel(name, 13, 700, Qt::white, 2, this);
    // The name takes all the spare width, which pushes the arrow to the right edge.
    row->addWidget(m_name, 1);
    if (withArrow)
        row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("chevron_down")), 18,
                           core::colors::withOpacity(Qt::white, 0.8), this),
            0, Qt::AlignVCenter);
    // Without an action the label gets neither the hand cursor nor a tap handler, so it does not
    // look tappable. The arrow is independent of this and follows withArrow alone.
    if (onTap) {
        setCursor(Qt::PointingHandCursor);
        setOnTap(std::move(onTap));
    }
}

BranchSwitcher::BranchSwitcher(BranchService& service, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_service(&service)
    , m_compact(compact)
{
    // Installs the layout that redraw() later reaches through layout(), so it has to exist before
    // the first redraw.
    auto* column = core::makeColumn(this);
    Q_UNUSED(column);
    connect(&service, &core::BranchSummarySource::changed, this, &BranchSwitcher::redraw);
    redraw();
}

void BranchSwitcher::redraw()
{
    // The label and the compact button are children of the body and die with it, so their pointers
    // are cleared here: the return for an empty list leaves them unset, and activate() and the
    // accessors rely on null. The menu is a child of the switcher, not of the body, and needs its
    // own delete.
    delete m_body;
    m_body = nullptr;
    m_label = nullptr;
    m_compactButton = nullptr;
    delete m_menu;
    m_menu = nullptr;
    m_shown.clear();
    // A service that has been destroyed reads as an empty list and hides the switcher. Past the
    // empty check m_service is therefore known to be set.
    const QList<BranchRecord> branches = m_service ? m_service->listBranches() : QList<BranchRecord>();
    if (branches.isEmpty()) {
        setVisible(false);
        return;
    }
    const std::optional<BranchRecord> active = m_service->activeBranch();
    // With no active branch the first of the list lends its name and its check mark. This is for
    // display only; nothing is written to the service.
    const BranchRecord shown = active ? *active : branches.first();
    m_shown = shown.name;

    m_body = new QWidget(this);
    auto* bodyColumn = core::makeColumn(m_body);
    layout()->addWidget(m_body);
    // The tap actions hold a guarded pointer, so one that runs after the switcher is gone does
    // nothing.
    QPointer<BranchSwitcher> self(this);
    const auto openList = [self] {
        if (self && self->m_service)
            self->m_service->openBranchManagement(self);
    };
    // The compact button shows no name, so it gets a menu even for a single branch. In the wide
    // form a single branch has no menu and its label opens the branch list directly.
    if (m_compact || branches.size() > 1) {
        m_menu = new QMenu(this);
        for (const BranchRecord& branch : branches) {
            QAction* item = m_menu->addAction(branch.name);
            item->setCheckable(true);
            item->setChecked(branch.id == shown.id);
            item->setData(branch.id);
        }
        m_menu->addSeparator();
        QAction* manage = m_menu->addAction(
            core::KitIcon::named(QStringLiteral("apartment")).icon(18, core::colors::darkInk), QStringLiteral("Şubeleri yönet"));
        // Shares the data slot with the branch ids, so -1 must never be the id of a branch;
        // choose() tells the two apart by this value.
        manage->setData(qint64(-1));
        connect(m_menu, &QMenu::triggered, this, [this](QAction* item) { choose(item->data().toLongLong()); });
    }
    // Taps go through activate(), so a tap and a call from outside open the menu in the same way.
    const auto popup = [self] {
        if (self)
            self->activate();
    };
    if (m_compact) {
        auto* button = core::makeIconBox(core::KitIcon::named(QStringLiteral("storefront")), 22, Qt::white, kSwitcherBlue, 10, 9, m_body);
        button->setToolTip(QStringLiteral("Şube: ") + shown.name);
        button->setCursor(Qt::PointingHandCursor);
        button->setOnTap(popup);
        m_compactButton = button;
        bodyColumn->addWidget(button, 0, Qt::AlignHCenter);
    } else if (branches.size() == 1) {
        m_label = new BranchNameLabel(shown.name, false, openList, m_body);
        bodyColumn->addWidget(m_label);
    } else {
        m_label = new BranchNameLabel(shown.name, true, popup, m_body);
        m_label->setToolTip(QStringLiteral("Şube değiştir"));
        bodyColumn->addWidget(m_label);
    }
    setVisible(true);
}

void BranchSwitcher::activate()
{
    // No menu means either no branches at all, where nothing happens, or one branch in the wide
    // form, where the branch list opens.
    if (!m_menu) {
        if (m_service && !m_service->listBranches().isEmpty())
            m_service->openBranchManagement(this);
        return;
    }
    QWidget* anchor = m_compactButton ? m_compactButton : static_cast<QWidget*>(m_label);
    // The menu hangs from the lower left corner of the drawn control: for a control 40 high that
    // is its point (0, 40) in screen coordinates. The cursor position serves when there is no
    // control.
    m_menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

void BranchSwitcher::choose(qint64 value)
{
    if (!m_service)
        return;
    // Has to come before the switch of branch, or -1 would be passed on as a branch id.
    if (value == -1) {
        m_service->openBranchManagement(this);
        return;
    }
    // The switcher redraws through the service's notice.
    m_service->setActiveBranch(value);
}

BranchScopeSelector::BranchScopeSelector(cloud::BranchScopeSelectorFields fields, QWidget* parent)
    : QWidget(parent)
{
    // Below two branches there is nothing to choose: no layout is made and chips() stays empty.
    if (fields.branches.size() < 2) {
        setVisible(false);
        return;
    }
    auto* column = core::makeColumn(this, 8);
    column->addWidget(core::makeLabel(QStringLiteral("Şube Kapsamı"), 13, 600, core::colors::slateText, 1, this));
    auto* chipsHost = new QWidget(this);
    auto* flow = new core::FlowLayout(chipsHost, 8, 8);
    // Each chip keeps its own copy of the action, because the fields are a parameter of this
    // constructor and are gone by the time of a tap.
    const auto onChange = fields.onChange;
    auto* all = new core::PeriodChip(QStringLiteral("Tüm Şubeler"), fields.allBranches, [onChange] {
        if (onChange)
            onChange(true, std::nullopt);
    }, chipsHost);
    flow->addWidget(all);
    // The chip for all branches is at index 0 and the branches follow in list order, so three
    // branches give four chips, with the second branch at index 2.
    m_chips.append(all);
    for (const cloud::BranchRecord& branch : fields.branches) {
        // The flag for all branches wins over the id: with allBranches set and selectedId 3, only
        // "Tüm Şubeler" is marked. An id that matches no branch, without the flag, marks no chip.
        const bool selected = !fields.allBranches && fields.selectedId == branch.id;
        auto* chip = new core::PeriodChip(branch.name, selected, [onChange, id = branch.id] {
            if (onChange)
                onChange(false, id);
        }, chipsHost);
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipsHost);
}

BranchOverviewBanner::BranchOverviewBanner(int branchCount, bool compact, QWidget* parent)
    : core::DecoratedBox({}, parent)
{
    core::BoxDecoration box;
    box.fill = QColor(0xE8, 0xF5, 0xE9);
    // The compact form changes only sizes and spacing; the text and the colours stay the same.
    box.radius = compact ? 10 : 14;
    box.borderColor = QColor(0x66, 0xBB, 0x6A);
    box.borderWidth = 1;
    setDecoration(box);
    auto* row = core::makeRow(this, compact ? 8 : 12);
    row->setContentsMargins(compact ? 12 : 16, compact ? 8 : 12, compact ? 12 : 16, compact ? 8 : 12);
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), compact ? 18 : 24,
                       core::colors::success, this),
        0, Qt::AlignVCenter);
    m_text = core::makeLabel(QString::number(branchCount) + QStringLiteral(" şube tanımlı"), compact ? 13 : 15, 600,
        QColor(0x1B, 0x5E, 0x20), 1, this);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
}

QString BranchOverviewBanner::text() const { return m_text->text(); }

// Online wins over everything; hasBackup matters only for a register that is offline. stateColor()
// tests in the same order, and the two must be changed together or a text would appear in another
// state's colour.
QString RegisterStatusTile::stateText(const BranchNetworkRow& row)
{
    if (row.online)
        return QStringLiteral("Çevrimiçi");
    return row.hasBackup ? QStringLiteral("Son yedek") : QStringLiteral("Çevrimdışı");
}

QColor RegisterStatusTile::stateColor(const BranchNetworkRow& row)
{
    if (row.online)
        return kOnlineGreen;
    return row.hasBackup ? kBackupOrange : kOfflineRed;
}

RegisterStatusTile::RegisterStatusTile(const BranchNetworkRow& row, bool withCloudIcon, QWidget* parent)
    : core::DecoratedBox(tileDecoration(), parent)
{
    setObjectName(QStringLiteral("registerStatusTile"));
    auto* line = core::makeRow(this, 12);
    line->setContentsMargins(14, 12, 14, 12);
    const QColor color = stateColor(row);
    if (withCloudIcon) {
        // The symbol follows only the connection, while its colour follows the full state: an
        // offline register with a backup gets "cloud_off" in orange.
        const QString icon = row.online ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off");
        line->addWidget(new core::KitIconView(core::KitIcon::named(icon), 26, color, this), 0, Qt::AlignVCenter);
    }
    auto* texts = core::makeColumn(2);
    texts->addWidget(core::makeLabel(row.name, 15, 700, core::colors::headingInk, 2, this));
    texts->addWidget(core::makeLabel(row.primaryDeviceId, 12, 400, core::colors::slateText, 1, this));
    // The time is judged apart from the state, so an online register without a backup time reads
    // "Çevrimiçi · Yedek yok".
    m_state = core::makeLabel(stateText(row) + QStringLiteral(" · ") + formatBackupTime(row.lastBackupAt), 12, 600, color, 2, this);
    texts->addWidget(m_state);
    line->addLayout(texts, 1);
    line->addWidget(core::makeLabel(core::formatLira(row.todayRevenue), 15, 700, kRevenueBlue, 1, this), 0, Qt::AlignVCenter);
}

QString RegisterStatusTile::stateLine() const { return m_state->text(); }

BranchRevenueTile::BranchRevenueTile(const QString& name, const QString& subtitle, double revenue, std::function<void()> onTap,
    QWidget* parent, std::optional<RevenueTileNote> note)
    : core::DecoratedBox(tileDecoration(), parent)
    , m_name(name)
    , m_subtitle(subtitle)
{
    setObjectName(QStringLiteral("branchRevenueTile"));
    auto* line = core::makeRow(this, 12);
    line->setContentsMargins(14, 12, 14, 12);
    auto* texts = core::makeColumn(2);
    texts->addWidget(core::makeLabel(name, 15, 700, core::colors::headingInk, 2, this));
    texts->addWidget(core::makeLabel(subtitle, 12, 400, core::colors::slateText, 1, this));
    // The note is a third line that exists only when given, so a tile without one is not left with
    // an empty row.
    if (note)
        texts->addWidget(core::makeLabel(note->text, 12, 500, note->warns ? core::colors::warning : core::colors::slateText, 2, this));
    line->addLayout(texts, 1);
    line->addWidget(core::makeLabel(core::formatLira(revenue), 15, 700, kRevenueBlue, 1, this), 0, Qt::AlignVCenter);
    if (onTap) {
        setCursor(Qt::PointingHandCursor);
        setOnTap(std::move(onTap));
    }
}

} // namespace tarvo::branches::ui
