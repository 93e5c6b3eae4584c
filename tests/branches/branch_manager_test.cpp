/*
 * Covers how a branch gets a manager account and how branch names meet the register labels of a
 * cloud account. The username and password helpers are tested on their own first;
 * ManagerAccountTest then runs createBranchManagerAccount on a register without a cloud and reads
 * the users table back. BranchAccountTest signs in to an account on a CloudStandIn and follows a
 * label from the branch to the account and back into the delete guard. It runs once for each of
 * the two storages.
 */
#include "branch_fixture.h"

#include "branches/branch_record.h"
#include "cloud/account_session.h"
#include "support/cloud_stand_in.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo::test {
namespace {

using branches::BranchRecord;

// The part before "@" is put in lower case and keeps its ASCII letters, digits and underscores;
// dots, spaces and letters such as ş fall out without a replacement. If nothing is left, as with
// "şç@x", the name is sube_yonetici. Text without an "@" is used whole.
TEST(BranchManagerTest, usernamesFromEmails)
{
    const struct {
        QString email;
        QString username;
    } cases[] = {
        { QStringLiteral("Sube.Bir_1@firma.com"), QStringLiteral("subebir_1") },
        { QStringLiteral(" Ayşe.Kaya@firma.com"), QStringLiteral("ayekaya") },
        { QStringLiteral("şç@x"), QStringLiteral("sube_yonetici") },
        { QStringLiteral("ğü@firma.com"), QStringLiteral("sube_yonetici") },
        { QStringLiteral("Mehmet.Yilmaz"), QStringLiteral("mehmetyilmaz") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(branches::usernameFromEmail(c.email), c.username) << c.email.toStdString();
}

TEST(BranchManagerTest, temporaryPasswordsComeFromTheAlphabet)
{
    const QString alphabet = QString::fromLatin1(branches::kTemporaryPasswordAlphabet);
    // The counts below rest on this size, so a changed alphabet stops the test here.
    ASSERT_EQ(alphabet.size(), 56);
    QHash<QChar, int> seen;
    // Enough rounds that chance cannot fail the last check: with even draws, a given letter stays
    // out of all 10,000 with a probability of (55/56)^10000, which is below 10^-78.
    for (int i = 0; i < 1000; ++i) {
        const QString password = branches::generateTemporaryPassword();
        ASSERT_EQ(password.size(), 10);
        for (const QChar c : password) {
            ASSERT_TRUE(alphabet.contains(c)) << password.toStdString();
            ++seen[c];
        }
    }
    // 10,000 draws over 56 letters: each letter turns up about 179 times; none may be missing.
    EXPECT_EQ(seen.size(), 56);
}

// Starts each test with an administrator signed in and four branches, the fourth being the one
// that receives managers. No base URL is given, so the cloud takes no part.
class ManagerAccountTest : public ::testing::Test {
protected:
    ManagerAccountTest()
    {
        // The account calls are refused for a cashier, so the administrator is the starting point.
        reg.signInAdmin();
        reg.addBranch(QStringLiteral("Merkez"), 1, 0);
        reg.addBranch(QStringLiteral("İkinci"), 0, 1);
        reg.addBranch(QStringLiteral("Üçüncü"), 0, 2);
        // The id is written out because the tests expect it in the suffix, as in sube_yonetici_4,
        // and in branch_id.
        reg.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, sort_order, created_at, updated_at) "
                                "VALUES (4, 'Kadıköy', 0, 3, '', '')"));
        // The rows were inserted past the service, which has to load them before it is used.
        await(reg.service().reloadBranches());
    }
    // Built by hand with the id and name of the stored row, so each test can choose the address
    // and the person without saving them first.
    BranchRecord branch4(const QString& email, const QString& person = {})
    {
        BranchRecord record;
        record.id = 4;
        record.name = QStringLiteral("Kadıköy");
        record.managerEmail = email;
        record.authorizedPerson = person;
        return record;
    }
    // An unknown username gives an empty map, which a test can tell by the missing "id".
    QVariantMap user(const QString& username)
    {
        return reg.rows(QStringLiteral("SELECT * FROM users WHERE username = ?"), { username }).value(0);
    }
    BranchRegister reg;
};

// A new manager account: the username, the name, the branch, the personal information and a
// temporary password that signs in.
TEST_F(ManagerAccountTest, aNewAccountGetsATemporaryPassword)
{
    // usernameFromEmail would make a name out of text without an "@", but the account call turns
    // it down first.
    EXPECT_EQ(await(reg.service().createBranchManagerAccount(branch4(QStringLiteral("yok")))).message,
        QStringLiteral("Önce şube yönetici e-postası kaydedin."));
    // The spaces and capitals have a purpose: the address is stored trimmed with its capitals
    // kept, while the username is all lower case.
    const branches::BranchManagerAccountResult made
        = await(reg.service().createBranchManagerAccount(branch4(QStringLiteral(" Sube.Bir_1@firma.com "))));
    ASSERT_TRUE(made.ok) << made.message.toStdString();
    EXPECT_EQ(made.message, QStringLiteral("Şube yöneticisi hesabı oluşturuldu."));
    EXPECT_EQ(made.username, std::optional<QString>(QStringLiteral("subebir_1")));
    ASSERT_TRUE(made.temporaryPassword);
    const QVariantMap row = user(QStringLiteral("subebir_1"));
    // The fallback of -1 matches no row, so a result without a user id fails here.
    EXPECT_EQ(row.value(QStringLiteral("id")).toLongLong(), made.userId.value_or(-1));
    // No authorized person was given, so the name is made from the branch: "Kadıköy" and
    // "Yöneticisi".
    EXPECT_EQ(row.value(QStringLiteral("full_name")).toString(), QStringLiteral("Kadıköy Yöneticisi"));
    EXPECT_EQ(row.value(QStringLiteral("role")).toString(), QStringLiteral("BRANCH_MANAGER"));
    EXPECT_EQ(row.value(QStringLiteral("branch_id")).toLongLong(), 4);
    EXPECT_EQ(row.value(QStringLiteral("must_change_password")).toInt(), 0);
    EXPECT_NE(row.value(QStringLiteral("password")).toString(), *made.temporaryPassword) << "only the hash is stored";
    const QJsonObject info = QJsonDocument::fromJson(row.value(QStringLiteral("personal_info")).toByteArray()).object();
    // The whole object is compared, so an extra key would fail as well as a missing one.
    EXPECT_EQ(info, (QJsonObject { { QStringLiteral("email"), QStringLiteral("Sube.Bir_1@firma.com") },
                        { QStringLiteral("position"), QStringLiteral("Şube Yöneticisi") },
                        { QStringLiteral("branch_name"), QStringLiteral("Kadıköy") } }));
}

// Who holds the username decides: a cashier keeps it and the manager gets the branch suffix; a
// manager of another branch is moved here without a password; any other holder of the suffixed
// name keeps it and nothing changes.
TEST_F(ManagerAccountTest, holdersOfTheUsername)
{
    // Takes the fallback name that "şç@x" leads to, which forces the suffix: sube_yonetici is held
    // by a cashier, so branch 4 gets sube_yonetici_4.
    reg.addUser(QStringLiteral("Kasiyer Ali"), QStringLiteral("sube_yonetici"), QStringLiteral("USER"), QStringLiteral("{}"));
    const branches::BranchManagerAccountResult suffixed
        = await(reg.service().createBranchManagerAccount(branch4(QStringLiteral("şç@x"), QStringLiteral(" Ayşe Kaya "))));
    ASSERT_TRUE(suffixed.ok) << suffixed.message.toStdString();
    EXPECT_EQ(suffixed.username, std::optional<QString>(QStringLiteral("sube_yonetici_4")));
    EXPECT_EQ(user(QStringLiteral("sube_yonetici_4")).value(QStringLiteral("full_name")).toString(), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(user(QStringLiteral("sube_yonetici")).value(QStringLiteral("role")).toString(), QStringLiteral("USER"));

    const qint64 manager = reg.addUser(QStringLiteral("Eski Yönetici"), QStringLiteral("mehmet"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("{}"));
    // Puts the manager at branch 2 with a recognizable password text, so that the move and the
    // untouched password can both be seen afterwards.
    reg.exec(QStringLiteral("UPDATE users SET branch_id = 2, password = 'eski-hash' WHERE id = ?"), { manager });
    const branches::BranchManagerAccountResult moved
        = await(reg.service().createBranchManagerAccount(branch4(QStringLiteral("mehmet@firma.com"))));
    ASSERT_TRUE(moved.ok) << moved.message.toStdString();
    EXPECT_EQ(moved.message, QStringLiteral("Mevcut kullanıcı şube yöneticisi olarak güncellendi."));
    EXPECT_FALSE(moved.temporaryPassword);
    EXPECT_EQ(moved.userId, std::optional<qint64>(manager));
    const QVariantMap movedRow = user(QStringLiteral("mehmet"));
    EXPECT_EQ(movedRow.value(QStringLiteral("branch_id")).toLongLong(), 4);
    EXPECT_EQ(movedRow.value(QStringLiteral("password")).toString(), QStringLiteral("eski-hash"));

    // Both candidates for this address are now taken: the plain name by a cashier and the one
    // ending in _4 by an administrator. Neither holder is a branch manager who could be moved, so
    // the call has to give up.
    const qint64 admin = reg.addUser(QStringLiteral("Yönetici"), QStringLiteral("ayse_4"), QStringLiteral("ADMIN"), QStringLiteral("{}"));
    reg.addUser(QStringLiteral("Kasiyer Ayşe"), QStringLiteral("ayse"), QStringLiteral("USER"), QStringLiteral("{}"));
    // A copy of the whole table, compared after the refusal, shows that no column of any user was
    // changed.
    const QList<QVariantMap> before = reg.rows(QStringLiteral("SELECT * FROM users ORDER BY id"));
    const branches::BranchManagerAccountResult refused
        = await(reg.service().createBranchManagerAccount(branch4(QStringLiteral("ayse@firma.com"))));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Bu kullanıcı adı zaten kullanılıyor."));
    EXPECT_EQ(reg.rows(QStringLiteral("SELECT * FROM users ORDER BY id")), before);
    EXPECT_EQ(user(QStringLiteral("ayse_4")).value(QStringLiteral("id")).toLongLong(), admin);

    // A cashier's session makes and moves nobody.
    reg.signIn(reg.cashierId);
    // The two messages differ by the step that was refused: this address has no user yet, so
    // creating fails, while the next one belongs to the manager moved above, so updating fails.
    EXPECT_EQ(await(reg.service().createBranchManagerAccount(branch4(QStringLiteral("yeni@firma.com")))).message,
        QStringLiteral("Kullanıcı oluşturulamadı."));
    EXPECT_EQ(await(reg.service().createBranchManagerAccount(branch4(QStringLiteral("mehmet@firma.com")))).message,
        QStringLiteral("Kullanıcı güncellenemedi."));
    EXPECT_FALSE(user(QStringLiteral("yeni")).contains(QStringLiteral("id")));
}

// The branch's name becomes its register's label in the cloud account (matched by device code),
// and a branch named like a register of the account cannot be deleted.
class BranchAccountTest : public ::testing::TestWithParam<CloudStandIn::Storage> {
};

// Follows one label both ways: a branch name is written to the account, then a new branch of the
// same name is tied to that register and may not be deleted.
TEST_P(BranchAccountTest, labelsFollowBranchesInTheAccount)
{
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    BranchRegister reg(standIn.baseUrl(), standIn.anonKey());
    // Asked for before the account is filled, because the first business has to carry this
    // register's code for the match to work.
    const QString code = await(reg.service().deviceCode());
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
        s.addBusiness(QStringLiteral("biz-a"), QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), code);
        // Added without a device code, so it is a second register that the label must not go to.
        s.addBusiness(QStringLiteral("biz-b"), QStringLiteral("Bekleyen"), QStringLiteral("patron@kafe.test"));
    });
    // This is the cloud account's sign-in; the staff sign-in below is a separate one, and the test
    // uses both.
    ASSERT_TRUE(await(reg.context->accountSession().signInWithPassword(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre"))).ok);
    reg.signInAdmin();
    reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    await(reg.service().reloadBranches());

    BranchRecord main = *reg.service().mainBranch();
    main.name = QStringLiteral("Merkez Şube");
    EXPECT_TRUE(await(reg.service().writeBranchLabelToAccount(main)));
    const std::optional<QList<cloud::AccountRegister>> registers = await(reg.context->accountSession().fetchAccountRegisters());
    ASSERT_TRUE(registers);
    ASSERT_EQ(registers->size(), 2);
    EXPECT_EQ(registers->at(0).label, QStringLiteral("Merkez Şube"));

    // Counts the renames the server has answered with 200 since the start. The label written above
    // is the first.
    auto renames = [&] {
        int count = 0;
        for (const cloudserver::CloudLogEntry& entry : standIn.requestLog())
            count += entry.function == QStringLiteral("account-device-rename") && entry.status == 200;
        return count;
    };
    // Differs from the stored label only in its capitals and is still matched.
    const std::optional<BranchRecord> added = await(reg.service().addBranch(QStringLiteral("merkez şube")));
    ASSERT_TRUE(added);
    // The new branch's name finds the register by its label and writes it in its own letters.
    ASSERT_TRUE(waitFor([&] { return renames() == 2; }));
    EXPECT_EQ(await(reg.service().canDeleteBranch(*added)).message,
        std::optional<QString>(QStringLiteral("Bu şube hesapta bağlı bir kasa ile eşleşiyor. Önce cihaz bağlantısını kaldırın veya "
                                              "şube adını değiştirin.")));
    // Only the name in this copy changes and nothing is saved. The id stays the same, which shows
    // that it was the matching name that blocked the delete.
    BranchRecord free = *added;
    free.name = QStringLiteral("Moda");
    EXPECT_TRUE(await(reg.service().canDeleteBranch(free)).ok);
}

INSTANTIATE_TEST_SUITE_P(Storages, BranchAccountTest,
    ::testing::Values(CloudStandIn::Storage::Sqlite, CloudStandIn::Storage::Postgres),
    [](const ::testing::TestParamInfo<CloudStandIn::Storage>& info) {
        // Becomes part of the test's name, where only letters, digits and underscores are allowed
        // and each value needs a different text.
        return std::string(info.param == CloudStandIn::Storage::Sqlite ? "Sqlite" : "Postgres");
    });

} // namespace
} // namespace tarvo::test
