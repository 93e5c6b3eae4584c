#include "branch_fixture.h"

#include "branches/branch_names.h"

namespace tarvo::test {
namespace {

using branches::BranchName;
using branches::BranchNameOrder;

QStringList namesOf(const QList<BranchName>& list)
{
    QStringList names;
    for (const BranchName& branch : list)
        names.append(branch.name);
    return names;
}

// The branch list order puts the main branch first, then sort order, then name without regard to
// ASCII case; the sort order alone leaves the main branch where its sort order puts it, ties by id.
TEST(BranchNamesTest, bothOrdersOverTheSameRows)
{
    BranchRegister reg;
    const qint64 bursa = reg.addBranch(QStringLiteral("bursa"), 0, 1);
    const qint64 ankara = reg.addBranch(QStringLiteral("Ankara"), 0, 1);
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 5);
    const qint64 adana = reg.addBranch(QStringLiteral("Adana"), 0, 2);

    const QList<BranchName> listed = await(branches::readBranchNames(reg.context->database(), BranchNameOrder::branchList));
    EXPECT_EQ(listed,
        (QList<BranchName> { { main, QStringLiteral("Merkez") }, { ankara, QStringLiteral("Ankara") },
            { bursa, QStringLiteral("bursa") }, { adana, QStringLiteral("Adana") } }));

    const QList<BranchName> sorted = await(branches::readBranchNames(reg.context->database(), BranchNameOrder::sortOrder));
    EXPECT_EQ(namesOf(sorted),
        (QStringList { QStringLiteral("bursa"), QStringLiteral("Ankara"), QStringLiteral("Adana"), QStringLiteral("Merkez") }));
}

// A read that fails gives an empty list instead of an error.
TEST(BranchNamesTest, aFailedReadGivesNoBranches)
{
    BranchRegister reg;
    reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    reg.exec(QStringLiteral("DROP TABLE business_branches"));
    for (const BranchNameOrder order : { BranchNameOrder::branchList, BranchNameOrder::sortOrder })
        EXPECT_TRUE(await(branches::readBranchNames(reg.context->database(), order)).isEmpty());
}

} // namespace
} // namespace tarvo::test
