/*
 * Tests the small branch widgets: the rail's switcher, the scope selector's chips and the register
 * status tile. The switcher is driven through a live branch service shared by two rails and a
 * card, so one change must show in all of them. The selector and the tile need no register; they
 * are built from plain values, and the tests read back their callbacks, texts and colours.
 */
#include "branch_screen_fixture.h"

#include "branches/ui/branch_widgets.h"
#include "core/ui/branch_management_card.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_label.h"
#include "core/ui/shell_rail.h"

#include <QMenu>
#include <QTest>

namespace tarvo::test {
namespace {

using branches::ui::BranchSwitcher;

// Searches the rail anew on each call, and gives null when it holds no switcher.
BranchSwitcher* switcherIn(QWidget* rail) { return rail->findChild<BranchSwitcher*>(); }

// Flattens a menu into comparable texts: a dash for a separator and a tick before a checked item.
// A missing menu gives an empty list.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    if (menu)
        for (QAction* item : menu->actions())
            texts.append(item->isSeparator() ? QStringLiteral("—") : (item->isChecked() ? QStringLiteral("✓ ") : QString()) + item->text());
    return texts;
}

// The switcher in the wide and the compact rail for no, one and two branches; the rail keeps the one it
// made and that one follows the service.
TEST(BranchSwitcherTest, followsTheBranchesInBothRailWidths)
{
    BranchRegister reg;
    reg.signInAdmin();
    int listOpened = 0;
    // Replaces the opening of the list by a counter. Clicks on the name and on the menu's last
    // item both end here.
    reg.service().setBranchManagementOpener([&](QObject*) { ++listOpened; });
    core::ShellRail wide({ QStringLiteral("Sahip"), QStringLiteral("Yönetici") }, app::branchSwitcherFactory(*reg.context));
    core::ShellRail compact({ QStringLiteral("Sahip"), QStringLiteral("Yönetici") }, app::branchSwitcherFactory(*reg.context));
    compact.setRailWidth(96);
    wide.resize(280, 700);
    compact.resize(96, 700);
    wide.show();
    compact.show();
    // The card listens to the same service as the rails and is checked after the switch at the
    // end.
    core::BranchManagementCard card(reg.service());
    ASSERT_TRUE(switcherIn(&wide) && switcherIn(&compact));

    // Nothing is loaded yet: no branch, nothing shown.
    EXPECT_FALSE(switcherIn(&wide)->isVisible());
    EXPECT_FALSE(switcherIn(&compact)->isVisible());

    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    await(reg.service().reloadBranches());
    BranchSwitcher* one = switcherIn(&wide);
    ASSERT_TRUE(one->isVisible());
    ASSERT_NE(one->nameLabel(), nullptr);
    EXPECT_FALSE(one->nameLabel()->hasArrow());
    // In the wide rail a single branch leaves nothing to choose, so there is neither arrow nor
    // menu. The compact rail keeps its menu even then, as the expected texts below show.
    EXPECT_EQ(one->menu(), nullptr);
    EXPECT_EQ(one->nameLabel()->nameLabel()->text(), QStringLiteral("Merkez"));
    QTest::mouseClick(one->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(listOpened, 1) << "with one branch the name opens the list";
    ASSERT_NE(switcherIn(&compact)->compactButton(), nullptr);
    EXPECT_EQ(switcherIn(&compact)->compactButton()->toolTip(), QStringLiteral("Şube: Merkez"));
    EXPECT_EQ(menuTexts(switcherIn(&compact)->menu()), (QStringList { QStringLiteral("✓ Merkez"), QStringLiteral("—"), QStringLiteral("Şubeleri yönet") }));

    const qint64 kadikoy = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1);
    await(reg.service().reloadBranches());
    BranchSwitcher* two = switcherIn(&wide);
    ASSERT_NE(two->nameLabel(), nullptr);
    EXPECT_TRUE(two->nameLabel()->hasArrow());
    EXPECT_EQ(two->nameLabel()->toolTip(), QStringLiteral("Şube değiştir"));
    EXPECT_EQ(menuTexts(two->menu()),
        (QStringList { QStringLiteral("✓ Merkez"), QStringLiteral("Kadıköy"), QStringLiteral("—"), QStringLiteral("Şubeleri yönet") }));
    // The last item opens branch management, raising the counter from 1 to 2 without changing the
    // active branch.
    two->menu()->actions().last()->trigger();
    EXPECT_EQ(listOpened, 2);

    // Choosing a branch stores it; rail, compact rail and card redraw through the service's notice.
    two->menu()->actions().at(1)->trigger();
    // The active branch is changed through the event loop, so the test waits for the new name
    // instead of reading it at once.
    ASSERT_TRUE(waitFor([&] { return switcherIn(&wide)->shownName() == QStringLiteral("Kadıköy"); }));
    EXPECT_EQ(reg.setting(QStringLiteral("active_branch_id")).toLongLong(), kadikoy);
    // No second wait is needed: once the wide rail shows the new name, the compact rail and the
    // card must already have followed the same notice.
    EXPECT_EQ(switcherIn(&compact)->compactButton()->toolTip(), QStringLiteral("Şube: Kadıköy"));
    EXPECT_EQ(menuTexts(switcherIn(&wide)->menu()).at(1), QStringLiteral("✓ Kadıköy"));
    EXPECT_EQ(card.summaryLabel()->text(), core::BranchManagementCard::summaryText(QStringLiteral("Kadıköy"), 2));
    EXPECT_NE(main, kadikoy);
    drainDatabase(reg.context->database());
}

// With no branch or one branch the selector stays hidden. With two it offers a chip for all
// branches followed by one for each branch, and a tap on the chip already selected is reported
// again.
TEST(BranchScopeSelectorTest, hiddenBelowTwoBranchesAndEveryTapCallsBack)
{
    QList<std::pair<bool, std::optional<qint64>>> calls;
    const auto make = [&](QList<cloud::BranchRecord> list, bool all, std::optional<qint64> selected) {
        cloud::BranchScopeSelectorFields fields;
        fields.branches = std::move(list);
        fields.allBranches = all;
        fields.selectedId = selected;
        // Records each call as it comes, so the order and the repeats can be compared at the end.
        fields.onChange = [&](bool allBranches, std::optional<qint64> id) { calls.append({ allBranches, id }); };
        return std::unique_ptr<QWidget>(app::branchScopeSelectorFactory()(fields, nullptr));
    };
    for (const QList<cloud::BranchRecord>& few : { QList<cloud::BranchRecord> {}, QList<cloud::BranchRecord> { { 1, QStringLiteral("Merkez") } } }) {
        QWidget screen;
        std::unique_ptr<QWidget> hidden = make(few, true, std::nullopt);
        // A top-level widget that was never shown is invisible anyway. As a child it would appear
        // with its parent, so staying hidden here is the selector's own doing.
        hidden->setParent(&screen);
        screen.show();
        EXPECT_FALSE(hidden->isVisible());
        // The parent would delete its child too, so the child is freed while the parent still
        // exists.
        hidden.reset();
    }
    std::unique_ptr<QWidget> selector = make({ { 1, QStringLiteral("Merkez") }, { 4, QStringLiteral("Kadıköy") } }, false, 4);
    selector->resize(600, 120);
    selector->show();
    // The factory returns a plain QWidget, so the cast relies on it having built a
    // BranchScopeSelector.
    const auto& chips = static_cast<branches::ui::BranchScopeSelector*>(selector.get())->chips();
    ASSERT_EQ(chips.size(), 3);
    QStringList labels;
    QList<bool> selected;
    for (core::PeriodChip* chip : chips) {
        labels.append(chip->label());
        selected.append(chip->isSelected());
    }
    EXPECT_EQ(labels, (QStringList { QStringLiteral("Tüm Şubeler"), QStringLiteral("Merkez"), QStringLiteral("Kadıköy") }));
    EXPECT_EQ(selected, (QList<bool> { false, false, true }));
    // Branch 4 is already selected, and both clicks on it must still call back. The chip for all
    // branches then reports true with no id.
    QTest::mouseClick(chips.at(2), Qt::LeftButton);
    QTest::mouseClick(chips.at(2), Qt::LeftButton);
    QTest::mouseClick(chips.at(0), Qt::LeftButton);
    const QList<std::pair<bool, std::optional<qint64>>> expected {
        { false, std::optional<qint64>(4) }, { false, std::optional<qint64>(4) }, { true, std::nullopt } };
    EXPECT_EQ(calls, expected);
}

// The tile's line and colour depend on two inputs, the backup's age and the has_backup flag. With
// the flag set, 25 hours still counts as online and 27 does not; without it the register is
// offline however old the backup is, and the time is still shown if known.
TEST(RegisterStatusTileTest, stateFollowsTheBackupAge)
{
    // A fixed time makes the lines predictable: 25 hours before 14:30 on 10 March is 13:30 on 9
    // March.
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30));
    const struct {
        std::optional<QDateTime> backup;
        bool hasBackup;
        QString line;
        QColor color;
    } rows[] = {
        { now.addSecs(-25 * 3600), true, QStringLiteral("Çevrimiçi · 09.03.2026 13:30"), QColor(0x2E, 0x7D, 0x32) },
        { now.addSecs(-27 * 3600), true, QStringLiteral("Son yedek · 09.03.2026 11:30"), QColor(0xEF, 0x6C, 0x00) },
        { now.addSecs(-27 * 3600), false, QStringLiteral("Çevrimdışı · 09.03.2026 11:30"), QColor(0xC6, 0x28, 0x28) },
        { std::nullopt, false, QStringLiteral("Çevrimdışı · Yedek yok"), QColor(0xC6, 0x28, 0x28) },
    };
    for (const auto& r : rows) {
        // The revenue is sent as text, and the row must still read it as the number 12.5.
        QJsonObject reply { { QStringLiteral("name"), QStringLiteral("Kadıköy") }, { QStringLiteral("primary_device_id"), QStringLiteral("TARVO-A1B2") },
            { QStringLiteral("has_backup"), r.hasBackup }, { QStringLiteral("today_revenue"), QStringLiteral("12.5") } };
        // The time is sent in UTC while the expected lines are in local time, so reading it has to
        // convert it back. With no backup the key is left out entirely.
        if (r.backup)
            reply.insert(QStringLiteral("last_backup_at"), r.backup->toUTC().toString(Qt::ISODate));
        const branches::BranchNetworkRow row = branches::readBranchNetworkRow(reply, now);
        branches::ui::RegisterStatusTile tile(row, true);
        EXPECT_EQ(tile.stateLine(), r.line);
        EXPECT_EQ(branches::ui::RegisterStatusTile::stateColor(row), r.color) << r.line.toStdString();
        EXPECT_DOUBLE_EQ(row.todayRevenue, 12.5);
    }
    // Day, month, hour and minute are padded to two digits: 5 March at 9:07 becomes 05.03 and
    // 09:07.
    EXPECT_EQ(branches::ui::formatBackupTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7))), QStringLiteral("05.03.2025 09:07"));
}

} // namespace
} // namespace tarvo::test
