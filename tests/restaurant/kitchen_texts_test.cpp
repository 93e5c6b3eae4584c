/*
 * Checks the pure helpers behind the kitchen tickets: elapsed time and urgency, station labels and
 * matching, which tickets a station sees, and the short texts for times, sources and tables. They
 * take plain values and row maps, so no database or service is set up. Several cases pass null,
 * blank or unreadable input, because rows can carry such values and the texts must still come out.
 */
#include "restaurant/table_order_records.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using namespace restaurant;

TEST(KitchenTexts, ElapsedTextsAndUrgencyAtTheirEdges)
{
    struct Case {
        std::optional<qint64> seconds;
        const char* text;
        TicketUrgency urgency;
    };
    // The rows sit on both sides of each limit. 599 seconds is calm and 600 late; 1200 is overdue;
    // at 3600 the text changes to hours and minutes and drops the seconds, so 7530 gives "2s 5dk".
    // A missing time gives a dash and is calm.
    const QList<Case> cases = {
        { std::nullopt, "—", TicketUrgency::calm },
        { 5 * 60 + 7, "5dk 07sn", TicketUrgency::calm },
        { 9 * 60 + 59, "9dk 59sn", TicketUrgency::calm },
        { 10 * 60, "10dk 00sn", TicketUrgency::late },
        { 20 * 60, "20dk 00sn", TicketUrgency::overdue },
        { 59 * 60 + 59, "59dk 59sn", TicketUrgency::overdue },
        { 60 * 60, "1s 0dk", TicketUrgency::overdue },
        { 2 * 3600 + 5 * 60 + 30, "2s 5dk", TicketUrgency::overdue },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatKitchenElapsed(c.seconds), QString::fromUtf8(c.text));
        EXPECT_EQ(ticketUrgency(c.seconds), c.urgency);
    }
}

TEST(KitchenTexts, StationsLabelsAndVisibleTickets)
{
    // A station without a label of its own keeps its text, trimmed, although matching treats it as
    // "general" below. A null station is labelled as general.
    EXPECT_EQ(kitchenStationLabel(QStringLiteral(" Pizza ")), QStringLiteral("Pizza"));
    EXPECT_EQ(kitchenStationLabel(QStringLiteral("Grill")), QStringLiteral("Grill"));
    EXPECT_EQ(kitchenStationLabel(QStringLiteral("dessert")), QStringLiteral("Tatlı"));
    EXPECT_EQ(kitchenStationLabel(QVariant()), QStringLiteral("Genel"));

    const QVariantMap pizza { { "is_cancelled", 0 }, { "kitchen_status", "pending" }, { "kitchen_station", " Pizza " } };
    const QVariantMap bar { { "is_cancelled", 0 }, { "kitchen_status", "pending" }, { "kitchen_station", "bar" } };
    const QVariantMap grillDone { { "is_cancelled", 0 }, { "kitchen_status", "prepared" }, { "kitchen_station", "Grill" } };
    EXPECT_TRUE(hasOpenItemForStation({ pizza }, QStringLiteral("general")));
    // The bar item is open but belongs elsewhere, and the grill item is already prepared, so the
    // grill has nothing open; "all" still finds the bar item.
    EXPECT_FALSE(hasOpenItemForStation({ bar, grillDone }, QStringLiteral("grill")));
    EXPECT_TRUE(hasOpenItemForStation({ bar, grillDone }, QStringLiteral("all")));

    const QList<QVariantMap> orders { { { "id", 1 } }, { { "id", 2 } }, { { "id", 3 } } };
    const KitchenItemsByOrder items { { 1, { bar } }, { 2, { pizza, grillDone } } }; // 3: not loaded yet
    // Order 3 has no entry in the item map and is hidden even under "all", leaving orders 1 and 2.
    EXPECT_EQ(visibleKitchenTickets(orders, items, QStringLiteral("all")).size(), 2);
    const QList<QVariantMap> general = visibleKitchenTickets(orders, items, QStringLiteral("general"));
    ASSERT_EQ(general.size(), 1);
    EXPECT_EQ(general[0].value("id").toInt(), 2);
    // Prepared items are included here, unlike in the open-item check, and "Grill" matches "grill"
    // regardless of case.
    EXPECT_EQ(itemsOfStation({ pizza, bar, grillDone }, QStringLiteral("grill")).size(), 1);
}

TEST(KitchenTexts, TicketTimesAndSources)
{
    EXPECT_EQ(formatTicketTime(QStringLiteral("2026-03-05T09:07:03.123000")), QStringLiteral("09:07"));
    EXPECT_EQ(formatTicketTime(QStringLiteral("dün")), QStringLiteral("—"));
    EXPECT_EQ(formatTicketTime(QVariant()), QStringLiteral("—"));
    const QVariantMap noApproval { { "approved_at", QVariant() }, { "created_at", "2026-03-05T10:00:00" } };
    // Without an approval time the ticket counts from its creation.
    EXPECT_EQ(ticketStartTime(noApproval), QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    EXPECT_FALSE(ticketStartTime({}).has_value());
    EXPECT_EQ(ticketSourceLabel(QStringLiteral("qr_cloud")), QStringLiteral("QR"));
    EXPECT_EQ(ticketSourceLabel(QStringLiteral("waiter_mobile")), QStringLiteral("Garson"));
    EXPECT_EQ(ticketSourceLabel(QVariant()), QStringLiteral("Kasa"));
    // The second text is blank, so the first is used, trimmed.
    EXPECT_EQ(tableLabelForLog(QStringLiteral(" 12 "), QStringLiteral("  ")), QStringLiteral("12"));
}

} // namespace
} // namespace tarvo::test
