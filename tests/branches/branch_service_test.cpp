/*
 * Exercises the branch service against a register's real tables: repairing the active branch,
 * seeding, ordering, guarding writes and deletions, and keeping the company record in step. Tests
 * insert rows directly with SQL helpers, so the service sees them only after a reload or a call
 * that reads the database itself. Results are checked on both sides, in the list the service holds
 * and in the stored rows and settings. Each test has its own register, so no state passes between
 * them.
 */
#include "branch_fixture.h"

#include "branches/branch_record.h"

#include <QSignalSpy>

namespace tarvo::test {
namespace {

using branches::BranchRecord;

// A stored active branch that points to no branch is repaired to the main branch (the lowest id of
// two mains), else the lowest id, and the repair is written back; a good one stays as it is.
TEST(BranchServiceTest, activeBranchIsRepairedAndWrittenBack)
{
    BranchRegister reg;
    // The ordinary branch is inserted before the main one and gets the lower id, so a repair that
    // simply took the lowest id would return it and fail the cases below.
    const qint64 other = reg.addBranch(QStringLiteral("Şube"), 0, 1);
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    const qint64 gone = reg.addBranch(QStringLiteral("Silinen"), 0, 2);
    // Leaves an id that is a valid number but matches no row, unlike the malformed values in the
    // table below.
    reg.exec(QStringLiteral("DELETE FROM business_branches WHERE id = ?"), { gone });
    const struct {
        // No value means that the setting row is absent, which differs from a row holding unusable
        // text.
        std::optional<QString> stored;
        qint64 expected;
    } cases[] = {
        { std::nullopt, main },
        { QStringLiteral("abc"), main },
        { QStringLiteral("0"), main },
        { QStringLiteral("-3"), main },
        { QString::number(gone), main },
        { QString::number(other), other },
    };
    for (const auto& c : cases) {
        // Each call writes its repair back, so without this the case with no stored value would
        // find the id left by an earlier run.
        reg.exec(QStringLiteral("DELETE FROM app_settings WHERE key = 'active_branch_id'"));
        if (c.stored)
            reg.setSetting(QStringLiteral("active_branch_id"), *c.stored);
        EXPECT_EQ(await(reg.service().resolveActiveBranchId()), c.expected) << c.stored.value_or("none").toStdString();
        // Reads the table and not the service: for "abc" the main branch's id must now be stored,
        // while the id of the ordinary branch must still be there unchanged.
        EXPECT_EQ(reg.setting(QStringLiteral("active_branch_id")).toString(), QString::number(c.expected));
    }

    // Two mains: the lower id; no main at all: the lowest id.
    const qint64 secondMain = reg.addBranch(QStringLiteral("İkinci Merkez"), 1, 0);
    reg.setSetting(QStringLiteral("active_branch_id"), QStringLiteral("abc"));
    // Both mains qualify, and the one with the lower id must win whichever was inserted first.
    EXPECT_EQ(await(reg.service().resolveActiveBranchId()), std::min(main, secondMain));
    reg.exec(QStringLiteral("UPDATE business_branches SET is_main = 0"));
    // The previous call stored a valid id, which would be kept as it is; spoiling it again forces
    // the choice among branches without a main.
    reg.setSetting(QStringLiteral("active_branch_id"), QStringLiteral("abc"));
    EXPECT_EQ(await(reg.service().resolveActiveBranchId()), other);
}

// An empty table is seeded with the main branch, which becomes the held active branch.
TEST(BranchServiceTest, reloadSeedsAnEmptyTableAndNotifies)
{
    BranchRegister reg;
    // The seeded branch takes its name from this company row, which is why the row must exist
    // before the first reload.
    reg.exec(QStringLiteral("INSERT INTO company_info (id, my_company_name, phone) VALUES (1, 'Deneme Kafe', '0212 555 00 00')"));
    // The spy is attached before the first reload, so the count of one below shows that seeding
    // and choosing the active branch give a single notice together.
    QSignalSpy changed(&reg.service(), &core::BranchSummarySource::changed);
    await(reg.service().reloadBranches());
    ASSERT_EQ(reg.service().listBranches().size(), 1);
    const BranchRecord main = reg.service().listBranches().first();
    EXPECT_TRUE(main.isMain);
    EXPECT_EQ(main.name, QStringLiteral("Deneme Kafe"));
    ASSERT_TRUE(reg.service().activeBranch());
    EXPECT_EQ(reg.service().activeBranch()->id, main.id);
    EXPECT_EQ(reg.setting(QStringLiteral("active_branch_id")).toString(), QString::number(main.id));
    EXPECT_EQ(reg.service().activeBranchName(), std::optional<QString>(QStringLiteral("Deneme Kafe")));
    EXPECT_EQ(changed.count(), 1);
    await(reg.service().reloadBranches());
    EXPECT_EQ(changed.count(), 2) << "every reload notifies";
}

// Main first whatever its sort order, then sort order, then name without regard to ASCII case.
TEST(BranchServiceTest, listOrderPutsTheMainBranchFirst)
{
    BranchRegister reg;
    // The rows go in out of order on purpose: Merkez has the highest sort order, 5, yet comes
    // first; Ankara and bursa share 1 and are settled by name; Adana has 2 and follows bursa
    // although its name sorts earlier.
    reg.addBranch(QStringLiteral("bursa"), 0, 1);
    reg.addBranch(QStringLiteral("Ankara"), 0, 1);
    reg.addBranch(QStringLiteral("Merkez"), 1, 5);
    reg.addBranch(QStringLiteral("Adana"), 0, 2);
    await(reg.service().reloadBranches());
    QStringList names;
    for (const BranchRecord& branch : reg.service().listBranches())
        names.append(branch.name);
    EXPECT_EQ(names, (QStringList { QStringLiteral("Merkez"), QStringLiteral("Ankara"), QStringLiteral("bursa"), QStringLiteral("Adana") }));
}

// Rows may carry numbers as text or lack columns: the id "7" reads as 7, the sort order "x" falls
// back to 0, a missing is_main means false, and a null device id gives no value instead of an
// empty code.
TEST(BranchServiceTest, recordReadsRowsLeniently)
{
    const BranchRecord text = BranchRecord::fromMap({ { QStringLiteral("id"), QStringLiteral("7") },
        { QStringLiteral("sort_order"), QStringLiteral("x") }, { QStringLiteral("primary_device_id"), QVariant() } });
    EXPECT_EQ(text.id, 7);
    EXPECT_FALSE(text.isMain);
    EXPECT_EQ(text.sortOrder, 0);
    EXPECT_FALSE(text.primaryDeviceId);
    const BranchRecord main = BranchRecord::fromMap({ { QStringLiteral("id"), 3 }, { QStringLiteral("is_main"), 1 } });
    EXPECT_TRUE(main.isMain);
    EXPECT_EQ(main.toMap().value(QStringLiteral("is_main")), QVariant(true));
    // withChanges() returns a changed copy and leaves the constant record alone. Fields given as
    // nullopt are not part of the change.
    const BranchRecord changed = main.withChanges({ .name = QStringLiteral("Yeni"),
        .managerEmail = std::nullopt,
        .authorizedPerson = std::nullopt,
        .phone = std::nullopt,
        .primaryDeviceId = QStringLiteral("TARVO-A1B2") });
    EXPECT_EQ(changed.name, QStringLiteral("Yeni"));
    EXPECT_EQ(changed.withChanges({}).primaryDeviceId, std::optional<QString>(QStringLiteral("TARVO-A1B2")))
        << "a change that is not given keeps the device code";
}

// Without a verified administrator session nothing reaches business_branches.
TEST(BranchServiceTest, writesNeedAVerifiedAdministrator)
{
    BranchRegister reg;
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    const qint64 other = reg.addBranch(QStringLiteral("Şube"), 0, 1);
    await(reg.service().reloadBranches());
    // Whole rows are compared, so a refused write that altered even one column would show up.
    const auto snapshot = [&] { return reg.rows(QStringLiteral("SELECT * FROM business_branches ORDER BY id")); };
    const QList<QVariantMap> before = snapshot();

    // Tries the three writes in turn: an add reports refusal by an empty result, save and delete
    // by false. The label names the session in the failure output.
    auto attempt = [&](const char* who) {
        EXPECT_FALSE(await(reg.service().addBranch(QStringLiteral("Yeni")))) << who;
        // Index 1 is the ordinary branch, because the list puts the main one first. The record is
        // a copy, so renaming it does not touch the service's list.
        BranchRecord renamed = reg.service().listBranches().value(1);
        renamed.name = QStringLiteral("Değişti");
        EXPECT_FALSE(await(reg.service().saveBranch(renamed))) << who;
        EXPECT_FALSE(await(reg.service().deleteBranch(other))) << who;
        EXPECT_EQ(snapshot(), before) << who;
    };
    attempt("nobody signed in");
    reg.signIn(reg.cashierId);
    attempt("a cashier");
    reg.signInAdmin();
    // The counterpart to the refusals: the same deletion succeeds once an administrator is signed
    // in, so it was the session that blocked it.
    EXPECT_TRUE(await(reg.service().deleteBranch(other)));
    EXPECT_EQ(reg.service().listBranches().size(), 1);
    EXPECT_EQ(reg.service().listBranches().first().id, main);
}

// The guards in order: main (also alone), last, linked; the active branch's deletion hands the
// active role to the main branch, and its orders keep their branch id.
TEST(BranchServiceTest, deleteGuardsAndTheActiveBranch)
{
    BranchRegister reg;
    reg.signInAdmin();
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    await(reg.service().reloadBranches());
    const BranchRecord alone = reg.service().listBranches().first();
    // This branch is both main and the only one, so the message shows which guard is asked first.
    EXPECT_EQ(await(reg.service().canDeleteBranch(alone)).message, std::optional<QString>(QStringLiteral("Ana şube silinemez.")));
    BranchRecord plain;
    // Id 99 is not in the table. The record is not main, so it passes the first guard and is
    // refused because only one branch exists.
    plain.id = 99;
    plain.name = QStringLiteral("Tek");
    EXPECT_EQ(await(reg.service().canDeleteBranch(plain)).message, std::optional<QString>(QStringLiteral("Son şube silinemez.")));

    // The code is stored with spaces around it, and the expected message below shows it trimmed.
    const qint64 linked = reg.addBranch(QStringLiteral("Bağlı"), 0, 1, QStringLiteral(" TARVO-A1B2 "));
    const qint64 active = reg.addBranch(QStringLiteral("Kadıköy"), 0, 2);
    await(reg.service().reloadBranches());
    const BranchRecord linkedRecord = reg.service().listBranches().value(1);
    EXPECT_EQ(await(reg.service().canDeleteBranch(linkedRecord)).message,
        std::optional<QString>(QStringLiteral("Bu şubeye bağlı kasa (TARVO-A1B2) varken silinemez. Önce kasa bağlantısını kaldırın.")));
    // The delete call applies the guards itself, so a caller that did not ask canDeleteBranch()
    // first is still refused.
    EXPECT_FALSE(await(reg.service().deleteBranch(linked)));
    EXPECT_FALSE(await(reg.service().deleteBranch(main)));

    for (int i = 0; i < 3; ++i)
        reg.exec(QStringLiteral("INSERT INTO orders (total_amount, created_at, branch_id) VALUES (10, '2026-03-10T10:00:00', ?)"), { active });
    // This order has no branch id and is refunded. It still makes the main branch's count 1 below,
    // so refunded orders are counted too.
    reg.exec(QStringLiteral("INSERT INTO orders (total_amount, created_at, is_refunded) VALUES (5, '2026-03-10T10:00:00', 1)"));
    EXPECT_EQ(await(reg.service().countBranchOrders(active)), 3);
    EXPECT_EQ(await(reg.service().countBranchOrders(main)), 1) << "the main branch owns the orders without a branch";
    // Id 0 stands for no branch and counts nothing; it does not pick up the order without a branch
    // id.
    EXPECT_EQ(await(reg.service().countBranchOrders(0)), 0);

    // The branch must be active before it is deleted, otherwise there would be no active role to
    // hand over.
    await(reg.service().setActiveBranch(active));
    ASSERT_EQ(reg.service().activeBranchId(), std::optional<qint64>(active));
    EXPECT_TRUE(await(reg.service().deleteBranch(active)));
    EXPECT_EQ(reg.service().activeBranchId(), std::optional<qint64>(main));
    EXPECT_EQ(reg.setting(QStringLiteral("active_branch_id")).toString(), QString::number(main));
    // The three orders still point to the deleted id, so past sales are neither removed nor moved
    // to the main branch.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE branch_id = ?"), { active }).toInt(), 3);
}

// A new branch goes after the loaded ones and is never main; saving the main branch renames the
// business and keeps its phone when the branch has none.
TEST(BranchServiceTest, addAndSaveFollowTheBusiness)
{
    BranchRegister reg;
    reg.signInAdmin();
    reg.exec(QStringLiteral("INSERT INTO company_info (id, my_company_name, tax_no, address, phone) "
                            "VALUES (1, 'Eski Ad', '1234567890', 'Moda Cd. 5', '0216 000 00 00')"));
    reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    // Gives sort orders 1 to 3 after the main branch's 0, so the added branch is expected at 4.
    for (int i = 1; i < 4; ++i)
        reg.addBranch(QStringLiteral("Şube %1").arg(i), 0, i);
    await(reg.service().reloadBranches());
    const std::optional<BranchRecord> added = await(reg.service().addBranch(QStringLiteral("  Balgat ")));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, QStringLiteral("Balgat"));
    EXPECT_EQ(added->sortOrder, 4);
    EXPECT_FALSE(added->isMain);
    EXPECT_EQ(reg.service().listBranches().size(), 5);

    // Copied out of the service, so the edits below reach it only through saveBranch().
    BranchRecord main = *reg.service().mainBranch();
    main.name = QStringLiteral("Yeni Ad");
    main.phone = QString();
    ASSERT_TRUE(await(reg.service().saveBranch(main)));
    const QVariantMap company = reg.rows(QStringLiteral("SELECT * FROM company_info")).value(0);
    EXPECT_EQ(company.value(QStringLiteral("my_company_name")).toString(), QStringLiteral("Yeni Ad"));
    EXPECT_EQ(company.value(QStringLiteral("phone")).toString(), QStringLiteral("0216 000 00 00"));
    // Tax number and address are not edited here and must survive the update of the company row.
    EXPECT_EQ(company.value(QStringLiteral("tax_no")).toString(), QStringLiteral("1234567890"));
    EXPECT_EQ(company.value(QStringLiteral("address")).toString(), QStringLiteral("Moda Cd. 5"));

    // An empty name is stored as typed.
    BranchRecord emptied = *added;
    emptied.name = QString();
    EXPECT_TRUE(await(reg.service().saveBranch(emptied)));
    // toString() turns a NULL as well as an empty text into an empty string, so either stored form
    // passes.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT name FROM business_branches WHERE id = ?"), { added->id }).toString(), QString());
}

// The main branch takes this register's device code, and keeps it.
TEST(BranchServiceTest, claimWritesThisRegistersCodeIntoTheMainBranch)
{
    BranchRegister reg;
    // The main branch already carries another code, so the claim has to overwrite it and not just
    // fill a gap.
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0, QStringLiteral("TARVO-ESKI"));
    reg.addBranch(QStringLiteral("Şube"), 0, 1);
    const QString code = await(reg.service().deviceCode());
    // Without this check an empty code could match an empty column below and prove nothing.
    ASSERT_FALSE(code.isEmpty());
    await(reg.service().claimMainBranchForDevice());
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT primary_device_id FROM business_branches WHERE id = ?"), { main }).toString(), code);
    // No reload is called in this test, so the claim itself must leave the service holding the
    // updated main branch.
    EXPECT_EQ(reg.service().mainBranch()->primaryDeviceId, std::optional<QString>(code));
}

} // namespace
} // namespace tarvo::test
