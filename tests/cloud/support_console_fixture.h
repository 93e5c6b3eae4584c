#pragma once

#include "feed_device.h"
#include "stand_in_fixture.h"

#include "auth/staff_session.h"
#include "backup/full_backup.h"
#include "cloud/account_session.h"
#include "cloud/support_console.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

inline const QString kSupportEmail = QStringLiteral("destek@tarvo.test");
inline const QString kSupportPassword = QStringLiteral("destek-şifre");
inline const QString kOwnerEmail = QStringLiteral("patron@kafe.test");
inline const QString kOwnerPassword = QStringLiteral("gizli-şifre");
inline const QString kCustomerBusiness = QStringLiteral("biz-kafe");
inline const QString kCustomerRegister = QStringLiteral("TARVO-A1B2");
inline const QString kSecondRegister = QStringLiteral("TARVO-B2C3");
inline const QString kUngrantedRegister = QStringLiteral("TARVO-C3D4");

// The customer's register as its own program writes its backup: a little catalogue, a sale, a user
// and settings, so a round trip shows what the console carries and what it leaves alone.
inline QJsonObject customerBackupDocument(const QString& productName = QStringLiteral("Çay"))
{
    // A complete register with its own database, alive just for this function. The JSON document
    // returned at the end is a value of its own and doesn't depend on it.
    FeedDevice customer({}, {}, QStringLiteral("customer-machine"));
    customer.exec(QStringLiteral("INSERT INTO product_categories (id, name, slug) VALUES (3, 'İçecek', 'icecek')"));
    customer.exec(QStringLiteral("INSERT INTO products (id, name, price, stock, category, is_stock_tracked) VALUES (1, ?, 12.5, 40, 'İçecek', 1), "
                                 "(2, 'Simit', 15, 10, 'Fırın', 1)"),
        { productName });
    customer.exec(QStringLiteral("INSERT INTO customers (id, name, phone) VALUES (5, 'Ayşe Yılmaz', '05550000000')"));
    customer.exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at) VALUES (9, 27.5, 'Nakit', '2026-03-01T09:00:00.000')"));
    customer.exec(QStringLiteral("INSERT INTO users (id, full_name, username, password, role, permissions, is_active, created_at) "
                                 "VALUES (4, 'Patron', 'patron', 'x', 'ADMIN', '{}', 1, '2026-01-01')"));
    customer.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('theme', 'koyu')"));
    // The backup builder itself makes the document from these rows, so its shape follows the
    // program's format and isn't written out by hand here.
    const backup::FullBackup built = await(backup::buildFullBackup(customer.context->database(), customer.context->dataFolder(),
        customer.context->sharedClock(), {}));
    // EXPECT and not ASSERT, since this function returns a value and ASSERT can leave only a void
    // function. After a failure the code therefore runs on and may return an empty document.
    EXPECT_TRUE(built.ok());
    QJsonObject document = QJsonDocument::fromJson(built.text).object();
    // A fixed date replaces the one from the build, so tests can compare whole messages:
    // 2026-03-01T09:30:00.000 is shown on the screen as 01.03.2026 09:30.
    document.insert(QStringLiteral("backup_date"), QStringLiteral("2026-03-01T09:30:00.000"));
    return document;
}

// A support register against the stand-in: the stand-in knows a support account granted the
// customer's two registers (one with a cloud backup) and the owner's third register without a
// grant; the support register has its own little shop, an administrator signed in and the support
// account's session.
class SupportConsoleTest : public ::testing::TestWithParam<CloudStandIn::Storage> {
protected:
    SupportConsoleTest()
    {
        CloudStandIn::Options options;
        options.storage = GetParam();
        standIn = std::make_unique<CloudStandIn>(options);
        const QJsonObject document = customerBackupDocument();
        standIn->onServer([document](cloudserver::CloudService& s) {
            s.addAccount({ kSupportEmail, kSupportPassword, true, true });
            s.addAccount({ kOwnerEmail, kOwnerPassword });
            s.addBusiness(kCustomerBusiness, QStringLiteral("Deneme Kafe"), kOwnerEmail, kCustomerRegister);
            s.addMember(kCustomerBusiness, kSecondRegister, QStringLiteral("mobile"));
            s.addMember(kCustomerBusiness, kUngrantedRegister, QStringLiteral("mobile"));
            s.storeBackup(kCustomerRegister, kCustomerBusiness, document);
            // Two of the three registers get a grant and just the first has a backup, which gives
            // tests three cases: pullable, granted without a backup, and refused.
            s.grantSupport(kSupportEmail, kCustomerRegister);
            s.grantSupport(kSupportEmail, kSecondRegister);
        });
        device = std::make_unique<FeedDevice>(standIn->baseUrl(), standIn->anonKey(), QStringLiteral("support-machine"));
        // The support register's own rows have id 100, apart from the customer's ids 1, 2 and 5,
        // so a mix-up of the two databases shows in the results.
        device->exec(QStringLiteral("INSERT INTO products (id, name, price, stock) VALUES (100, 'Destek Ürünü', 1, 1)"));
        device->exec(QStringLiteral("INSERT INTO customers (id, name) VALUES (100, 'Destek Müşterisi')"));
    }

    cloud::SupportConsole& console() { return device->context->supportConsole(); }

    void signInAccount(const QString& email = kSupportEmail, const QString& password = kSupportPassword)
    {
        const cloud::AccountAuthResult signedIn = await(device->context->accountSession().signInWithPassword(email, password));
        // ASSERT leaves this helper only, not the calling test. After a failed sign-in signInAll
        // still goes on to signInStaff.
        ASSERT_TRUE(signedIn.ok) << signedIn.message.toStdString();
    }
    void signInStaff(const QString& role = QStringLiteral("ADMIN"))
    {
        // The counter gives each staff user of a test a new name, personel-1, then personel-2, so
        // a test can sign in several roles one after another.
        const QString username = QStringLiteral("personel-%1").arg(++m_users);
        const qint64 id = device->run([role, username](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, is_active, created_at) "
                                             "VALUES ('Destek Personeli', ?, 'x', ?, '{}', 1, '2026-01-01')"),
                { username, role });
        });
        // The session starts from the full row read back from the table, so it also carries the id
        // and the columns that the insert left to their defaults.
        const QVariantMap user = device->rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value(0);
        await(device->context->staffSession().startStaffSession(user));
    }
    void signInAll()
    {
        signInAccount();
        signInStaff();
    }

    // Requests of the support function the stand-in saw.
    int supportRequests() const
    {
        int n = 0;
        // Goes through the whole log, so the count covers the test from its start. A test that
        // wants one step's requests has to compare the counts before and after it.
        for (const cloudserver::CloudLogEntry& entry : standIn->requestLog())
            n += entry.function == cloud::kVendorSupportFunction ? 1 : 0;
        return n;
    }
    // Answers the support function with these bytes and status instead of the real answer.
    void answerSupport(int status, QByteArray body)
    {
        standIn->setFault([status, body](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
            if (function != cloud::kVendorSupportFunction)
                return std::nullopt;
            return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Body, status, body, 0 };
        });
    }
    void answerNormally() { standIn->setFault({}); }

    QString storedTargets() { return device->scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), { cloud::kManagedTargetsKey }).toString(); }

    template <typename F>
    auto onTarget(const QString& code, F job)
    {
        // Runs the job on the database the console keeps for that target, not on the support
        // register's own, and waits for its result. The job is moved in, so it should own what it
        // captures.
        return await(console().targetData(code).database().run(std::move(job)));
    }
    QStringList targetProductNames(const QString& code)
    {
        return onTarget(code, [](data::Sql& sql) {
            QStringList names;
            for (const QVariantMap& row : sql.query(QStringLiteral("SELECT name FROM products ORDER BY id")))
                names.append(row.value(QStringLiteral("name")).toString());
            return names;
        });
    }
    std::optional<QJsonObject> storedCustomerBackup(const QString& code = kCustomerRegister)
    {
        std::optional<QJsonObject> stored;
        // The lambda writes to a local by reference, which works because onServer has run it by
        // the time the next line reads the value.
        standIn->onServer([&](cloudserver::CloudService& s) { stored = s.latestBackup(code); });
        return stored;
    }
    qint64 auditRows()
    {
        qint64 n = 0;
        standIn->onServer([&](cloudserver::CloudService& s) { n = s.supportAuditCount(); });
        return n;
    }

    std::unique_ptr<CloudStandIn> standIn;
    std::unique_ptr<FeedDevice> device;

private:
    int m_users = 0;
};

} // namespace tarvo::test
