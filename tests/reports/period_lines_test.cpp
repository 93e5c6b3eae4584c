/*
 * Fills OrderSlots with sets of ids and checks that each id leads back to the slot it was added
 * with. Each case adds all its ids, calls finish() and only then reads. Ids that were left out
 * must answer kNone, whether or not the set counts as a block.
 */
#include "reports/period_lines.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <limits>

using namespace tarvo;
using reports::OrderSlots;

namespace {

TEST(OrderSlots, KeepsEverySlotAndReadsTheLinesAlongOnlyWhereTheIdsFillTheirBlock)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QList<qint64> everyThird;
    // Gives 1, 4, 7 up to 5998, so 2000 ids fill a third of their range. The four ids 1, 5, 9 and
    // 13 are no denser, yet are expected to be a block, so density alone does not decide.
    for (qint64 id = 1; id <= 6000; id += 3)
        everyThird.append(id);
    const struct {
        const char* what;
        QList<qint64> ids;
        bool block;
        QList<qint64> absent;
    } cases[] = {
        { "one after another", { 7, 5, 6 }, true, { 4, 8, kMin, kMax } },
        { "a few with gaps", { 13, 1, 5, 9 }, true, { 0, 2, 12, 14 } },
        { "below zero", { -3, 2, 0 }, true, { -4, -1, 3 } },
        { "one in three of many", everyThird, false, { 2, 3, 0, 6001 } },
        { "far apart", { 1, 1000000 }, false, { 2, 999999, 1000001 } },
        { "both ends of the ids", { kMin, kMax, 0 }, false, { kMin + 1, kMax - 1, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OrderSlots orders;
        for (qsizetype i = 0; i < c.ids.size(); ++i)
            orders.add(c.ids[i], qint32(i));
        orders.finish();
        EXPECT_EQ(orders.count(), c.ids.size());
        EXPECT_EQ(orders.isBlock(), c.block);
        EXPECT_EQ(orders.firstId(), *std::min_element(c.ids.cbegin(), c.ids.cend()));
        EXPECT_EQ(orders.lastId(), *std::max_element(c.ids.cbegin(), c.ids.cend()));
        // The slot is the position at adding, not the sorted one: with 7, 5, 6 the id 5 has slot
        // 1.
        for (qsizetype i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(orders.slotOf(c.ids[i]), qint32(i)) << c.ids[i];
        for (const qint64 id : c.absent)
            EXPECT_EQ(orders.slotOf(id), OrderSlots::kNone) << id;
    }

    OrderSlots none;
    none.finish();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.slotOf(1), OrderSlots::kNone);
    const OrderSlots joined = OrderSlots::byJoin();
    EXPECT_TRUE(joined.isByJoin());
    EXPECT_FALSE(joined.isEmpty());
    EXPECT_FALSE(joined.isBlock());
}

} // namespace
