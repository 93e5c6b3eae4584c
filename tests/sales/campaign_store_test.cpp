/*
 * Checks what the campaign store writes, lists, announces and returns on failure, and then how a
 * raw row becomes a campaign. The store tests act through the store, wait for its future, and
 * compare the returned value with the row read directly from the table and with the fixture's
 * change counter. Where a campaign is only preparation, the counter is set back to 0 after adding
 * it, so that just the calls under test are counted. The record test at the end needs no database.
 */
#include "campaign_fixture.h"

#include "core/date_time_text.h"

using namespace tarvo;

namespace {

using CampaignStoreTest = test::CampaignTest;

// Keeps the order of the rows, so comparing the result checks the sorting as well as which rows
// were listed.
QList<qint64> ids(const QList<QVariantMap>& rows)
{
    QList<qint64> list;
    for (const QVariantMap& row : rows)
        list.append(row.value(QStringLiteral("id")).toLongLong());
    return list;
}

TEST_F(CampaignStoreTest, InsertFillsDefaultsAndListsNewestFirst)
{
    // The flag is passed as a null value and created_at is left out; the row must still come back
    // active and stamped with the clock's time.
    const qint64 first = store
                             .insertPromotion({ { QStringLiteral("name"), QStringLiteral("3 al 1 öde") },
                                 { QStringLiteral("buy_product_id"), 1 }, { QStringLiteral("buy_quantity"), 3 },
                                 { QStringLiteral("free_product_id"), 1 }, { QStringLiteral("free_quantity"), 1 },
                                 { QStringLiteral("is_active"), QVariant() } })
                             .result();
    ASSERT_GT(first, 0);
    // The clock's 123 milliseconds are stored with six decimals, as .123000.
    EXPECT_EQ(row(first).value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-05T09:07:03.123000"));
    EXPECT_EQ(row(first).value(QStringLiteral("is_active")).toLongLong(), 1);
    const qint64 second = addCampaign(QStringLiteral("Pasif"), 1, 2, 2, 1, 0);
    const qint64 third = addCampaign(QStringLiteral("Çay alana simit"), 1, 2, 2, 1);
    EXPECT_EQ(changes, 3);

    // The third and second campaigns share a creation time in 2025 while the first carries the
    // later 2026 clock time, yet the first comes last. Newest therefore means the highest id, not
    // the latest created_at.
    EXPECT_EQ(ids(store.listPromotions().result()), (QList<qint64> { third, second, first }));
    EXPECT_EQ(ids(store.listPromotions(true).result()), (QList<qint64> { third, first }));
    const QList<catalog::Campaign> campaigns = store.listCampaigns(true).result();
    ASSERT_EQ(campaigns.size(), 2);
    EXPECT_EQ(campaigns[0].name, QStringLiteral("Çay alana simit"));
    EXPECT_EQ(campaigns[0].freeProductId, 2);
    EXPECT_EQ(campaigns[0].createdAt, QDateTime(QDate(2025, 6, 1), QTime(10, 0)));
}

TEST_F(CampaignStoreTest, UpdateWritesOnlyCampaignColumns)
{
    const qint64 id = addCampaign(QStringLiteral("Eski"), 1, 3, 1, 1);
    changes = 0;
    // Of the four entries only name may reach the table. The id must not move the row to 500, and
    // a key that carries SQL text must be dropped like an unknown column, which is why
    // buy_quantity is still 3 below.
    const int changed = store
                            .updatePromotion(id, { { QStringLiteral("id"), 500 }, { QStringLiteral("name"), QStringLiteral("Yeni") },
                                { QStringLiteral("name = 'x', buy_quantity"), 9 }, { QStringLiteral("unknown"), 1 } })
                            .result();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(changes, 1);
    const QVariantMap stored = row(id);
    EXPECT_EQ(stored.value(QStringLiteral("id")).toLongLong(), id);
    EXPECT_EQ(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Yeni"));
    EXPECT_EQ(stored.value(QStringLiteral("buy_quantity")).toLongLong(), 3);

    // Nothing writable: nothing written, nothing told.
    EXPECT_EQ(store.updatePromotion(id, { { QStringLiteral("unknown"), 1 } }).result(), 0);
    // The column is writable here but no row has this id, so 0 rows change and the counter stays
    // at 1.
    EXPECT_EQ(store.updatePromotion(id + 1, { { QStringLiteral("name"), QStringLiteral("Yok") } }).result(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(CampaignStoreTest, SwitchFlipsOnlyTheActiveFlag)
{
    const qint64 id = addCampaign(QStringLiteral("Çay"), 4, 2, 5, 1);
    QVariantMap before = row(id);
    EXPECT_EQ(store.setPromotionActive(id, false).result(), 1);
    QVariantMap off = row(id);
    EXPECT_EQ(off.value(QStringLiteral("is_active")).toLongLong(), 0);
    // With the flag taken out of both maps, the comparison covers the remaining columns and would
    // show a switch that touched another one.
    off.remove(QStringLiteral("is_active"));
    before.remove(QStringLiteral("is_active"));
    EXPECT_EQ(off, before);
    EXPECT_EQ(store.setPromotionActive(id, true).result(), 1);
    EXPECT_EQ(row(id).value(QStringLiteral("is_active")).toLongLong(), 1);
}

TEST_F(CampaignStoreTest, DeleteCountsTheRowsThatWent)
{
    const qint64 id = addCampaign(QStringLiteral("Çay"), 4, 2, 5, 1);
    changes = 0;
    EXPECT_EQ(store.deletePromotion(id).result(), 1);
    // The second delete finds no row: it returns 0 and sends no notice, so the counter stays at 1.
    EXPECT_EQ(store.deletePromotion(id).result(), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(CampaignStoreTest, FailuresAreLoggedAndGiveNeutralValues)
{
    // The row has to exist before the triggers do: the insert would be refused otherwise, and
    // SQLite runs UPDATE and DELETE triggers per affected row, so without a row they would not
    // fire.
    const qint64 id = addCampaign(QStringLiteral("Çay"), 4, 2, 5, 1);
    changes = 0;
    failOn(QStringLiteral("INSERT"));
    failOn(QStringLiteral("UPDATE"));
    failOn(QStringLiteral("DELETE"));
    test::LogCapture log;
    EXPECT_EQ(addCampaign(QStringLiteral("Yeni"), 1, 1, 1, 1), -1);
    EXPECT_EQ(store.setPromotionActive(id, false).result(), 0);
    EXPECT_EQ(store.deletePromotion(id).result(), 0);
    // A row without a name breaks the table's rule the same way.
    exec(QStringLiteral("DROP TRIGGER fail_INSERT"));
    // With the insert trigger gone, the statement gets as far as the NOT NULL rule, which gives
    // the second, different log text.
    EXPECT_EQ(store.insertPromotion({ { QStringLiteral("buy_product_id"), 1 } }).result(), -1);
    exec(QStringLiteral("DROP TABLE promotions"));
    EXPECT_TRUE(store.listPromotions().result().isEmpty());
    EXPECT_TRUE(store.listCampaigns().result().isEmpty());

    EXPECT_EQ(log.count(QStringLiteral("Kampanya eklenirken hata oluştu: engellendi")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Kampanya eklenirken hata oluştu: NOT NULL")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Kampanya güncellenirken hata oluştu: engellendi")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Kampanya silinirken hata oluştu: engellendi")), 1);
    // Both list calls ran after the table was dropped, and each logs one line with this beginning.
    EXPECT_EQ(log.count(QStringLiteral("Kampanyalar getirilirken hata oluştu: ")), 2);
    EXPECT_EQ(changes, 0);
}

// Odd or missing values never reject a row. Quantities are cut to whole numbers (2.9 gives 2) and
// fall back to 1, a missing flag means active but a stored 2 does not, and a missing or unreadable
// date becomes the given time.
TEST(CampaignRecord, ReadsRowsLeniently)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(9, 0));
    struct Case {
        const char* label;
        QVariantMap row;
        qint64 buy;
        qint64 free;
        bool active;
        QDateTime createdAt;
    } cases[] = {
        { "stored row",
            { { "id", 3 }, { "name", "Kola" }, { "buy_quantity", 3 }, { "free_quantity", 1 }, { "is_active", 1 },
                { "created_at", "2025-02-03T04:05:06.000000" } },
            3, 1, true, QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6)) },
        { "reals cut, text flag", { { "buy_quantity", 2.9 }, { "free_quantity", "4" }, { "is_active", "1" } }, 2, 4, true,
            now },
        { "missing values", {}, 1, 1, true, now },
        { "other flags", { { "is_active", 2 }, { "created_at", "dün" } }, 1, 1, false, now },
        { "zero flag", { { "is_active", 0 } }, 1, 1, false, now },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const catalog::Campaign campaign = catalog::Campaign::fromMap(c.row, now);
        EXPECT_EQ(campaign.buyQuantity, c.buy);
        EXPECT_EQ(campaign.freeQuantity, c.free);
        EXPECT_EQ(campaign.active, c.active);
        EXPECT_EQ(campaign.createdAt, c.createdAt);
    }
}

} // namespace
