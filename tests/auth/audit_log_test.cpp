/*
 * Checks which user, time and text end up in the user_logs table. Two tests call writeAuditLog
 * directly with an action, a description and an optional user id, covering the stored columns and
 * the result on failure. Another passes ready-made entries from the audit functions through the
 * fixture's auditLog, which picks the user id from the session, from the entry or not at all. The
 * last test compares the entries' action names and descriptions as plain values and needs no
 * database.
 */
#include "auth_fixture.h"

#include "core/date_time_text.h"

using namespace tarvo;
using auth::AuditEntry;
using auth::AuditTable;
namespace audit = auth::audit;

namespace {

// Adds reading back of log rows to the shared fixture, so the tests judge what was stored and not
// what the writer reported.
class AuditLogTest : public test::AuthFixture {
protected:
    // An id without a row gives an empty map, and every value looked up in an empty map reads as
    // null.
    QVariantMap logRow(qint64 id)
    {
        return await(database->run([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM user_logs WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
    }

    // The tests in this file stand outside tarvo::test, so this member lets them call await
    // without a qualifier.
    template <typename T>
    static T await(QFuture<T> future)
    {
        return test::await(std::move(future));
    }
};

} // namespace

TEST_F(AuditLogTest, WritesTheTrimmedDescriptionTheGivenUserAndTheClockTime)
{
    // The single-digit hour and minute and the milliseconds show the padding: 9:07:03.123 has to
    // be stored as 09:07:03.123000, with six decimals.
    clock.set(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3, 123)));
    const qint64 withUser = await(auth::writeAuditLog(*database, clock, QStringLiteral("Ayar"),
        QStringLiteral("  Şifre sıfırlandı (2FA doğrulaması ile): admin \n"), qint64(4)));
    // No user argument is given here, and the column must then be NULL and not 0 or some default
    // user.
    const qint64 withoutUser = await(
        auth::writeAuditLog(*database, clock, QStringLiteral("Giris_Basarisiz"), QStringLiteral("Başarısız giriş: x (USER)")));

    ASSERT_GT(withUser, 0);
    // The second row gets the higher id, which also shows that this write did not end in the
    // failure value -1.
    EXPECT_GT(withoutUser, withUser);
    const QVariantMap first = logRow(withUser);
    EXPECT_EQ(first.value(QStringLiteral("user_id")).toLongLong(), 4);
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("Ayar"));
    // The blanks at both ends and the line break are gone, while the blanks inside the text are
    // kept.
    EXPECT_EQ(first.value(QStringLiteral("description")).toString(),
        QStringLiteral("Şifre sıfırlandı (2FA doğrulaması ile): admin"));
    EXPECT_EQ(first.value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-05T09:07:03.123000"));
    EXPECT_TRUE(logRow(withoutUser).value(QStringLiteral("user_id")).isNull());
}

TEST_F(AuditLogTest, FailureGivesMinusOneAndOneLogLine)
{
    // Without the table the insert must fail, which makes the error path repeatable.
    await(database->run([](data::Sql& sql) { sql.exec(QStringLiteral("DROP TABLE user_logs")); }));
    // Created after the DROP, so only lines logged from here on are captured.
    test::LogCapture log;
    // The failure arrives as the value -1 and not as an exception, so a caller that awaits the
    // write is not interrupted by it.
    EXPECT_EQ(await(auth::writeAuditLog(*database, clock, QStringLiteral("Giris"), QStringLiteral("x"))), -1);
    EXPECT_EQ(log.count(QStringLiteral("Kullanıcı logu eklenirken hata oluştu: ")), 1);
}

// Rows written for the signed-in user carry the session's id whatever the screen held; rows the
// program writes without a user stay without one.
TEST_F(AuditLogTest, EachWriterCarriesTheActorItsActionCallsFor)
{
    UserRow cashier;
    cashier.userName = QStringLiteral("kasiyer");
    const qint64 signedIn = insertUser(cashier);
    // Passed inside the entry itself. No user row is inserted for it, so finding it in the log
    // shows that the id came from the entry and not from the session.
    const qint64 recovered = 42;

    // Session means the signed-in user's id, or NULL when nobody is signed in. None means NULL
    // even during a session. Named means the id carried by the entry, with or without a session.
    enum class Expect { Session, None, Named };
    const struct {
        const char* what;
        AuditEntry entry;
        Expect expect;
    } writers[] = {
        { "sign-in", audit::signIn(QStringLiteral("Ayşe"), QStringLiteral("ayse")), Expect::Session },
        { "phone sign-in", audit::signIn(QStringLiteral("Ayşe"), QStringLiteral("ayse"), auth::SignInLayout::Phone), Expect::Session },
        { "failed sign-in", audit::signInFailed(QStringLiteral("ayse"), QStringLiteral("ADMIN")), Expect::None },
        { "failed code", audit::totpCheckFailed(QStringLiteral("ayse")), Expect::Session },
        { "failed mandatory setup", audit::totpSetupFailed(QStringLiteral("ayse")), Expect::Session },
        { "failed code at password change", audit::totpFailedOnPasswordChange(QStringLiteral("ayse")), Expect::Session },
        { "staff added", audit::staffAdded(QStringLiteral("Veli")), Expect::Session },
        { "staff updated", audit::staffUpdated(QStringLiteral("Veli")), Expect::Session },
        { "staff deleted", audit::staffDeleted(QStringLiteral("Veli")), Expect::Session },
        { "sale", audit::sale(12, QStringLiteral("Nakit"), 99.9), Expect::Session },
        { "split sale", audit::splitSale(2, 12, QStringLiteral("Kart"), 10), Expect::Session },
        { "discount", audit::discount(10), Expect::Session },
        { "refund", audit::refund(QStringLiteral("Çay"), 2, 12, 20), Expect::Session },
        { "table order approved", audit::tableOrderApproved(QStringLiteral("7"), { QStringLiteral("M1"), 3 }, 50), Expect::Session },
        { "table order rejected", audit::tableOrderRejected(QStringLiteral("7"), {}), Expect::Session },
        { "table payment", audit::tablePayment(12, 2, { QString(), 3 }, 50), Expect::Session },
        { "kitchen order ready", audit::kitchenOrderReady(QStringLiteral("7"), {}), Expect::None },
        { "kitchen item ready", audit::kitchenItemReady(QStringLiteral("7"), QStringLiteral("Çay"), {}), Expect::None },
        { "backup restored", audit::backupRestored(std::nullopt), Expect::None },
        { "failed recovery", audit::passwordResetFailed(QStringLiteral("admin"), QStringLiteral("2FA kodu hatalı"), recovered), Expect::Named },
        { "recovery reset", audit::passwordResetWithTotp(QStringLiteral("admin"), recovered), Expect::Named },
    };
    // Each entry is written in both states. This separates Session from None, which look the same
    // while nobody is signed in, and shows that a session does not replace a Named id.
    for (const bool withSession : { false, true }) {
        // Clearing first gives both passes the same starting point, and only the second then signs
        // the cashier in.
        session.clearStaffSession();
        if (withSession)
            signIn(signedIn);
        for (const auto& w : writers) {
            SCOPED_TRACE(std::string(w.what) + (withSession ? " (signed in)" : " (nobody signed in)"));
            // write gives the new row's id, which is used at once to read the stored user_id back.
            const QVariant userId = logRow(await(auditLog.write(w.entry))).value(QStringLiteral("user_id"));
            switch (w.expect) {
            case Expect::Session:
                // The same entry has two right answers, depending on the pass.
                if (withSession)
                    EXPECT_EQ(userId.toLongLong(), signedIn);
                else
                    EXPECT_TRUE(userId.isNull());
                break;
            case Expect::None:
                EXPECT_TRUE(userId.isNull());
                break;
            case Expect::Named:
                EXPECT_EQ(userId.toLongLong(), recovered);
                break;
            }
        }
    }
}

// The amounts are chosen to pin down rounding and number format. 0.125 must print as 0.13 and a
// 12.5 percent discount as %13, so halves go up and not to the even neighbour. 1234.5 prints as
// 1234.50 without a thousands separator, while the quantity 1.5 gets no padding zeros.
TEST(AuditDescriptions, SuffixesAndFixedTexts)
{
    // The table cases cover the choice of label: with the name "Bahçe 2" and number 3 the name is
    // shown, with a null name and number 3 the text says "Masa: 3", and with neither the table
    // part is left out.
    const struct {
        AuditEntry entry;
        const char* action;
        QString description;
    } cases[] = {
        { audit::signIn(QStringLiteral("Ayşe Kaya"), QStringLiteral("ayse")), "Giris", QStringLiteral("Giriş yapıldı: Ayşe Kaya (ayse)") },
        { audit::signInFailed(QStringLiteral("ayse"), QStringLiteral("USER"), auth::SignInLayout::Phone), "Giris_Basarisiz",
            QStringLiteral("Başarısız mobil giriş: ayse (USER)") },
        { audit::passwordResetFailed(QStringLiteral("admin"), QStringLiteral("Kullanıcı adı bulunamadı"), std::nullopt),
            "Sifre_Sifirlama_Basarisiz", QStringLiteral("Başarısız şifre sıfırlama: admin — Kullanıcı adı bulunamadı") },
        { audit::sale(12, QStringLiteral("Nakit"), 1234.5), "Satis", QStringLiteral("POS satışı (Fiş #12, Nakit) | Tutar: 1234.50 ₺") },
        { audit::splitSale(2, 12, QStringLiteral("Kart"), 0.125), "Satis",
            QStringLiteral("Hesap böl — Kişi 2 (Fiş #12, Kart) | Tutar: 0.13 ₺") },
        { audit::discount(12.5), "Iskonto", QStringLiteral("Sepete %13 iskonto uygulandı") },
        { audit::refund(QStringLiteral("Peynir"), 1.5, 12, 45), "Satis_Iptal",
            QStringLiteral("Satış iadesi: Peynir x 1.5 (Fiş #12) | Tutar: 45.00 ₺") },
        { audit::tableOrderApproved(QStringLiteral("7"), { QStringLiteral("Bahçe 2"), 3 }, 50), "Masa_Siparis_Onay",
            QStringLiteral("Masa siparişi onaylandı (#7) | Masa: Bahçe 2 | Tutar: 50.00 ₺") },
        { audit::tableOrderRejected(QStringLiteral("7"), { QString(), 3 }), "Masa_Siparis_Red",
            QStringLiteral("Masa siparişi reddedildi (#7) | Masa: 3") },
        { audit::kitchenItemReady(QStringLiteral("7"), QStringLiteral("Çay"), {}), "Masa_Siparis_Hazir",
            QStringLiteral("Mutfak kalemi hazır (#7 — Çay)") },
        { audit::tablePayment(12, 2, { QStringLiteral("M1"), std::nullopt }, 80), "Masa_Siparis_Odeme",
            QStringLiteral("Masa ödemesi alındı (Fiş #12, 2 sipariş) | Masa: M1 | Tutar: 80.00 ₺") },
        { audit::backupRestored(std::nullopt), "Yedek_Geri_Yukle", QStringLiteral("Supabase yedeğinden geri yükleme (tarih yok)") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(c.entry.action, QLatin1String(c.action));
        EXPECT_EQ(c.entry.description, c.description);
    }
}
