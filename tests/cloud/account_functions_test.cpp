#include "stand_in_fixture.h"

#include <QJsonArray>

#include <atomic>

namespace tarvo::test {
namespace {

using cloudserver::CloudService;
using Storage = CloudStandIn::Storage;

// An owner with two businesses, one with its main register and one still waiting for one, and a
// second owner whose business must never show up in the first one's list.
class AccountFunctions : public ::testing::TestWithParam<Storage> {
protected:
    AccountFunctions()
        : standIn(options())
        , caller(standIn)
    {
        standIn.onServer([](CloudService& s) {
            s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
            s.addAccount({ QStringLiteral("komsu@firin.test"), QStringLiteral("başka-şifre") });
            s.addBusiness(QStringLiteral("biz-a"), QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"),
                QStringLiteral("TARVO-0001"));
            s.addBusiness(QStringLiteral("biz-b"), QStringLiteral("İkinci Şube"), QStringLiteral("patron@kafe.test"));
            s.addBusiness(QStringLiteral("biz-c"), QStringLiteral("Fırın"), QStringLiteral("komsu@firin.test"),
                QStringLiteral("TARVO-0009"));
        });
    }

    CloudStandIn::Options options()
    {
        CloudStandIn::Options o;
        o.storage = GetParam();
        o.nowSecs = [this] { return now.load(); };
        return o;
    }

    QByteArray signIn(const QString& email, const QString& password)
    {
        const StandInReply reply = caller.call({ QStringLiteral("auth/token"),
            QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("password"), password } }, {}, {}, true,
            QStringLiteral("password") });
        return reply.body.value(QStringLiteral("access_token")).toString().toUtf8();
    }
    StandInReply registers(const QByteArray& bearer)
    {
        return caller.call({ QStringLiteral("account-registers"), QJsonObject {}, {}, bearer });
    }
    StandInReply changeEmail(const QByteArray& bearer, const QString& email, const QString& password)
    {
        return caller.call({ QStringLiteral("account-email-sync"),
            QJsonObject { { QStringLiteral("new_email"), email }, { QStringLiteral("password"), password } }, {}, bearer });
    }

    std::atomic<qint64> now { 1'800'000'000 };
    CloudStandIn standIn;
    StandInCaller caller;
};

TEST_P(AccountFunctions, RegistersListTheAccountsOwnBusinessesOnly)
{
    EXPECT_EQ(registers({}).status, 401);
    EXPECT_EQ(registers("not-a-token").status, 401);

    const QByteArray token = signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre"));
    ASSERT_FALSE(token.isEmpty());
    // A phone attaching as a manager's device is no register of its own.
    const StandInReply attached = caller.call({ QStringLiteral("account-business-sync"),
        QJsonObject { { QStringLiteral("device_id"), QStringLiteral("TARVO-0003") }, { QStringLiteral("mode"), QStringLiteral("mobile") },
            { QStringLiteral("primary_device_id"), QStringLiteral("TARVO-0001") }, { QStringLiteral("device_label"), QStringLiteral("Yönetici") } },
        "phone-key", token });
    ASSERT_EQ(attached.status, 200) << attached.raw.toStdString();

    const StandInReply listed = registers(token);
    ASSERT_EQ(listed.status, 200) << listed.raw.toStdString();
    EXPECT_EQ(listed.body.value(QStringLiteral("success")), true);
    const QJsonArray rows = listed.body.value(QStringLiteral("registers")).toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject linked = rows[0].toObject();
    EXPECT_EQ(linked.value(QStringLiteral("id")).toString(), QStringLiteral("biz-a"));
    EXPECT_EQ(linked.value(QStringLiteral("device_id")).toString(), QStringLiteral("TARVO-0001"));
    EXPECT_EQ(linked.value(QStringLiteral("company_name")).toString(), QStringLiteral("Deneme Kafe"));
    const QJsonObject waiting = rows[1].toObject();
    EXPECT_EQ(waiting.value(QStringLiteral("device_id")).toString(), QString()) << "no register linked yet";
    EXPECT_EQ(waiting.value(QStringLiteral("company_name")).toString(), QStringLiteral("İkinci Şube"));

    // The waiting business takes this register as its main one; the list follows, and the register's
    // own attach label does not become its name.
    const StandInReply primary = caller.call({ QStringLiteral("account-business-sync"),
        QJsonObject { { QStringLiteral("device_id"), QStringLiteral("TARVO-0004") }, { QStringLiteral("mode"), QStringLiteral("primary") },
            { QStringLiteral("primary_device_id"), QStringLiteral("TARVO-0004") }, { QStringLiteral("device_label"), QStringLiteral("Mobil") } },
        "register-key", token });
    ASSERT_EQ(primary.status, 200) << primary.raw.toStdString();
    const QJsonObject second = registers(token).body.value(QStringLiteral("registers")).toArray()[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("device_id")).toString(), QStringLiteral("TARVO-0004"));
    EXPECT_EQ(second.value(QStringLiteral("label")).toString(), QString());

    now += 3601;
    EXPECT_EQ(registers(token).status, 401) << "an expired access token lists nothing";
}

TEST_P(AccountFunctions, EmailChangeNeedsThePasswordAndAFreeAddress)
{
    const QByteArray token = signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre"));
    ASSERT_FALSE(token.isEmpty());
    const struct {
        QByteArray bearer;
        QString email;
        QString password;
        int status;
        QString message;
    } refusals[] = {
        { {}, QStringLiteral("yeni@kafe.test"), QStringLiteral("gizli-şifre"), 401, QStringLiteral("Oturum bulunamadı.") },
        { token, QStringLiteral("yeni@kafe.test"), QStringLiteral("yanlış"), 403, QStringLiteral("Mevcut şifre hatalı.") },
        { token, QStringLiteral("yeni@kafe.test"), QString(), 403, QStringLiteral("Mevcut şifre hatalı.") },
        { token, QStringLiteral("yeni.kafe.test"), QStringLiteral("gizli-şifre"), 400, QStringLiteral("Geçerli bir e-posta girin.") },
        { token, QStringLiteral(" PATRON@kafe.test "), QStringLiteral("gizli-şifre"), 400, QStringLiteral("Yeni e-posta farklı olmalı.") },
        { token, QStringLiteral("Komsu@Firin.test"), QStringLiteral("gizli-şifre"), 409,
            QStringLiteral("Bu e-posta başka bir hesapta kullanılıyor.") },
    };
    for (const auto& r : refusals) {
        const StandInReply reply = changeEmail(r.bearer, r.email, r.password);
        EXPECT_EQ(reply.status, r.status) << r.email.toStdString();
        EXPECT_EQ(reply.body.value(QStringLiteral("message")).toString(), r.message) << r.email.toStdString();
    }
    EXPECT_FALSE(signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre")).isEmpty()) << "nothing changed";

    const StandInReply changed = changeEmail(token, QStringLiteral(" Yeni@Kafe.test "), QStringLiteral("gizli-şifre"));
    ASSERT_EQ(changed.status, 200) << changed.raw.toStdString();
    EXPECT_EQ(changed.body.value(QStringLiteral("success")), true);
    EXPECT_EQ(changed.body.value(QStringLiteral("email")).toString(), QStringLiteral("yeni@kafe.test"));
    EXPECT_TRUE(signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre")).isEmpty());
    EXPECT_FALSE(signIn(QStringLiteral("yeni@kafe.test"), QStringLiteral("gizli-şifre")).isEmpty());
    // The session that made the change goes on, and the businesses stay with the account.
    EXPECT_EQ(registers(token).body.value(QStringLiteral("registers")).toArray().size(), 2);
}

// A branch's name becomes its register's label in the account's list; a register of someone else's
// business, one still waiting for its device and bad bodies are refused without a change.
TEST_P(AccountFunctions, DeviceRenameLabelsOnlyTheAccountsOwnLinkedRegister)
{
    const QByteArray token = signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre"));
    ASSERT_FALSE(token.isEmpty());
    auto rename = [&](const QByteArray& bearer, const QString& id, const QString& label) {
        return caller.call({ QStringLiteral("account-device-rename"),
            QJsonObject { { QStringLiteral("subscription_id"), id }, { QStringLiteral("branch_label"), label } }, {}, bearer });
    };
    const struct {
        QByteArray bearer;
        QString id;
        QString label;
        int status;
    } refusals[] = {
        { {}, QStringLiteral("biz-a"), QStringLiteral("Kadıköy"), 401 },
        { token, QString(), QStringLiteral("Kadıköy"), 400 },
        { token, QStringLiteral("biz-a"), QStringLiteral("   "), 400 },
        { token, QStringLiteral("biz-c"), QStringLiteral("Kadıköy"), 404 },
        { token, QStringLiteral("biz-b"), QStringLiteral("Kadıköy"), 409 },
    };
    for (const auto& r : refusals) {
        const StandInReply reply = rename(r.bearer, r.id, r.label);
        EXPECT_EQ(reply.status, r.status) << r.id.toStdString();
        EXPECT_NE(reply.body.value(QStringLiteral("success")), true);
    }
    const QJsonArray before = registers(token).body.value(QStringLiteral("registers")).toArray();
    EXPECT_EQ(before[0].toObject().value(QStringLiteral("label")).toString(), QString());

    const StandInReply renamed = rename(token, QStringLiteral("biz-a"), QStringLiteral(" Kadıköy Şube "));
    ASSERT_EQ(renamed.status, 200) << renamed.raw.toStdString();
    EXPECT_EQ(renamed.body.value(QStringLiteral("success")), true);
    EXPECT_EQ(registers(token).body.value(QStringLiteral("registers")).toArray()[0].toObject().value(QStringLiteral("label")).toString(),
        QStringLiteral("Kadıköy Şube"));
    const QByteArray other = signIn(QStringLiteral("komsu@firin.test"), QStringLiteral("başka-şifre"));
    EXPECT_EQ(other.isEmpty(), false);
    EXPECT_EQ(registers(other).body.value(QStringLiteral("registers")).toArray()[0].toObject().value(QStringLiteral("label")).toString(),
        QString()) << "another owner's register keeps its name";
}

INSTANTIATE_TEST_SUITE_P(Storages, AccountFunctions, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
