/*
 * Tests stock count sessions, which are kept as one JSON list in an application setting. A session
 * is started, filled count by count and completed; completion applies its counts to the products
 * and closes it. Callers hold copies that may be out of date, so each write has to merge into the
 * stored list and not replace it. The tests look at both sides: the stored text as it parses, and
 * the stock and movements that a completion leaves.
 */
#include "catalog_fixture.h"

#include "catalog/stock_count_sessions.h"
#include "data/app_settings.h"

using namespace tarvo;
using catalog::StockCountSession;

namespace {

class StockCountSessionsTest : public test::CatalogTest {
protected:
    catalog::StockCountSessionStore sessions { *db, notifier, clock };

    // Returns the raw text of the whole list, or an empty string if the setting was never saved.
    QString stored() { return data::readAppSetting(*db, catalog::kStockCountSessionsSetting).result().value_or(QString()); }
    void store(const QString& text) { ASSERT_TRUE(data::saveAppSetting(*db, catalog::kStockCountSessionsSetting, text).result()); }
    QList<StockCountSession> read() { return sessions.readStockCountSessions().result(); }
    StockCountSession start(const QString& name) { return sessions.startStockCountSession(name).result().value(); }
    // Returns the session as it stands after the write, which can hold more counts than the copy
    // passed in.
    StockCountSession setCount(const StockCountSession& held, qint64 product, qint64 quantity)
    {
        return sessions.setSessionCount(held, product, quantity).result().value();
    }
    // Lists count corrections only, as "product change note" in the order written, so opening
    // stock doesn't appear.
    QStringList journal()
    {
        QStringList rows;
        for (const QVariantMap& row : onDb([](data::Sql& sql) {
                 return sql.query(QStringLiteral("SELECT product_id, change_amount, movement_type, note FROM stock_movements "
                                                 "WHERE movement_type = 'SAYIM_DUZELTMESI' ORDER BY id"));
             }))
            rows.append(QStringLiteral("%1 %2 %3").arg(row.value("product_id").toString(), row.value("change_amount").toString(),
                row.value("note").toString()));
        return rows;
    }
};

TEST_F(StockCountSessionsTest, storedListsReadLenientlyAndNewestFirst)
{
    const QDateTime now = clock->now();
    // Text that is not a JSON array gives no sessions. In the counts, a key that is no number is
    // dropped ("x"), a value that is no number becomes 0 ("çok"), and a quoted number is read
    // ("7"). The map sorts its keys as numbers, so 5 comes before 12.
    const struct {
        const char* stored;
        QStringList expected; // code|name|start|end|counts
    } cases[] = {
        { "", {} },
        { "not json", {} },
        { R"({"code":"STC1"})", {} },
        { R"([{"code":"STC1","name":"Depo","started_at":"2026-03-01T10:00:00","ended_at":null,)"
          R"("counts":{"12":"7","x":3,"5":4.0,"8":"çok"}}])",
            { "STC1|Depo|2026-03-01T10:00:00|-|5=4,8=0,12=7" } },
        { R"([{"code":"A","name":"eski","started_at":"2026-02-01T10:00:00","ended_at":"2026-02-02T11:00:00","counts":[]},)"
          R"(1, {"code":"B","started_at":"2026-03-05T08:00:00","ended_at":"bozuk"},)"
          R"({"code":"C","name":"orta","started_at":"2026-02-20T10:00:00"}])",
            { "B|Sayım|2026-03-05T08:00:00|-|", "C|orta|2026-02-20T10:00:00|-|", "A|eski|2026-02-01T10:00:00|2026-02-02T11:00:00|" } },
        { R"([{"name":"saatsiz","started_at":"yok"}])", { "|saatsiz|" + now.toString(Qt::ISODate) + "|-|" } },
    };
    // An array element that is no object is skipped, a missing name becomes "Sayım", and an
    // unreadable end leaves the session open. An unreadable start falls back to the time passed
    // in. Sessions come out by start time, newest first, whatever their stored order.
    for (const auto& c : cases) {
        QStringList shown;
        for (const StockCountSession& s : catalog::parseStockCountSessions(QString::fromUtf8(c.stored), now)) {
            QStringList counts;
            for (auto it = s.counts.begin(); it != s.counts.end(); ++it)
                counts.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
            shown.append(QStringList { s.code, s.name, s.startedAt.toString(Qt::ISODate),
                s.endedAt ? s.endedAt->toString(Qt::ISODate) : QStringLiteral("-"), counts.join(',') }
                    .join('|'));
        }
        EXPECT_EQ(shown, c.expected) << c.stored;
    }
}

TEST_F(StockCountSessionsTest, aStartedSessionTakesItsCodeFromTheClockAndGoesFirst)
{
    // The code is "STC" and the last ten digits of the milliseconds: 1734271234567 gives
    // STC4271234567.
    clock->set(QDateTime::fromMSecsSinceEpoch(1734271234567));
    const StockCountSession first = start(QStringLiteral("  gıda "));
    EXPECT_EQ(first.code, QStringLiteral("STC4271234567"));
    EXPECT_EQ(first.name, QStringLiteral("gıda"));
    EXPECT_TRUE(first.inProgress());
    // Gives the second session a different code and a later start, on which the order below
    // depends.
    clock->advanceSecs(60);
    // A name of spaces only is trimmed to nothing and replaced by the default.
    const StockCountSession second = start(QStringLiteral("   "));
    EXPECT_EQ(second.name, QStringLiteral("Sayım"));

    const QList<StockCountSession> all = read();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].code, second.code);
    EXPECT_EQ(all[1], first);
    // What is stored reads back the same, in the same order.
    EXPECT_EQ(catalog::parseStockCountSessions(stored(), clock->now()), all);
}

TEST_F(StockCountSessionsTest, countsFromTwoHoldersOfOldCopiesAreAllKept)
{
    const StockCountSession a = start(QStringLiteral("Raf A"));
    clock->advanceSecs(5);
    const StockCountSession b = start(QStringLiteral("Raf B"));

    // Each holder keeps the copy it opened with; no write may drop what another wrote meanwhile.
    setCount(a, 1, 4);
    setCount(b, 2, 9);
    // The copy passed in doesn't have the count for product 1, so finding it in the result shows
    // that the write merged into the stored session.
    const StockCountSession again = setCount(a, 3, 6);
    EXPECT_EQ(again.counts, (QMap<qint64, double> { { 1, 4 }, { 3, 6 } }));
    // A second count for the same product replaces the first: 8, not 9 + 8.
    setCount(b, 2, 8);

    const QList<StockCountSession> all = read();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].counts, (QMap<qint64, double> { { 2, 8 } }));
    EXPECT_EQ(all[1].counts, (QMap<qint64, double> { { 1, 4 }, { 3, 6 } }));

    // A session the list lost (an unreadable setting was overwritten) is stored again, as its holder
    // has it, with the new count.
    store(QStringLiteral("[]"));
    setCount(a, 5, 1);
    ASSERT_EQ(read().size(), 1);
    EXPECT_EQ(read()[0].code, a.code);
    // The count from a's held copy is all there is to restore: that copy was empty, so only the
    // new count is left.
    EXPECT_EQ(read()[0].counts, (QMap<qint64, double> { { 5, 1 } }));
}

TEST_F(StockCountSessionsTest, completingAppliesEveryCountAndJournalsOnlyDifferences)
{
    const qint64 same = addProduct({ { "name", "Su" }, { "stock", 10 } });
    const qint64 less = addProduct({ { "name", "Çay" }, { "stock", 10 } });
    const qint64 untracked = addProduct({ { "name", "Poşet" }, { "stock", 5 }, { "is_stock_tracked", 0 } });
    StockCountSession session = start(QStringLiteral("Ay sonu"));
    // Four kinds of count: equal to the stock, below it, on an untracked product, and on an id
    // that doesn't exist.
    for (const auto& [id, quantity] : { std::pair { same, 10 }, { less, 7 }, { untracked, 1 }, { 999, 3 } })
        session = setCount(session, id, quantity);
    const int changesBefore = changes;

    clock->advanceSecs(3600);
    const std::optional<StockCountSession> completed = sessions.completeStockCountSession(session).result();
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->endedAt, clock->now());
    EXPECT_EQ(stockOf(same), 10);
    EXPECT_EQ(stockOf(less), 7);
    EXPECT_EQ(stockOf(untracked), 5);
    // Only the count that differs is journaled, 7 - 10 = -3. The untracked and unknown products
    // are passed over without failing the completion.
    EXPECT_EQ(journal(), QStringList { QStringLiteral("%1 -3 Sayım: 10 → 7").arg(less) });
    EXPECT_GT(changes, changesBefore);
    EXPECT_FALSE(read()[0].inProgress());

    // A second completion of the same (old) copy changes nothing more.
    adjust(less, 2);
    // The passed copy still looks open, so it is the stored session that tells it was completed
    // already.
    ASSERT_TRUE(sessions.completeStockCountSession(session).result());
    EXPECT_EQ(stockOf(less), 9);
}

TEST_F(StockCountSessionsTest, aFailedCompletionAppliesNothingAndLeavesTheSessionOpen)
{
    const qint64 first = addProduct({ { "name", "Su" }, { "stock", 10 } });
    const qint64 second = addProduct({ { "name", "Çay" }, { "stock", 10 } });
    StockCountSession session = start(QStringLiteral("Raf"));
    session = setCount(session, first, 4);
    session = setCount(session, second, 6);
    // The first product's row goes through; the second one's journal row fails.
    exec(QStringLiteral("CREATE TRIGGER fail_second BEFORE INSERT ON stock_movements WHEN NEW.product_id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'engellendi'); END")
             .arg(second));

    // All counts and the closing of the session share one transaction, so the first product's
    // change is undone with the second's.
    EXPECT_FALSE(sessions.completeStockCountSession(session).result());
    EXPECT_EQ(stockOf(first), 10);
    EXPECT_EQ(stockOf(second), 10);
    EXPECT_EQ(journal(), QStringList {});
    // The session stays open, with its counts, and can be completed again later.
    EXPECT_TRUE(read()[0].inProgress());
}

TEST_F(StockCountSessionsTest, anEmptySessionCompletesWithoutTouchingStock)
{
    addProduct({ { "name", "Su" }, { "stock", 10 } });
    const StockCountSession session = start(QString());
    // A session without counts is no failure; it is simply closed.
    const std::optional<StockCountSession> completed = sessions.completeStockCountSession(session).result();
    ASSERT_TRUE(completed);
    EXPECT_FALSE(completed->inProgress());
    EXPECT_EQ(movements(), 1) << "only the opening stock";
}

} // namespace
