#include "stand_in_fixture.h"
#include "support/account_session_fixture.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

using cloud::AccountBusinessAttachOutcome;
using cloudserver::CloudService;
using Storage = CloudStandIn::Storage;

const QString kBusiness = QStringLiteral("biz-1");

// Devices of one business owner against the stand-in: the account, its business and the state each
// device keeps on its side.
class AccountAttach : public ::testing::TestWithParam<Storage> {
protected:
    AccountAttach()
        : standIn(options())
    {
        standIn.onServer([](CloudService& s) {
            s.addAccount({ QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre") });
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("ali@x.com"));
        });
    }
    static CloudStandIn::Options options()
    {
        CloudStandIn::Options o;
        o.storage = GetParam();
        return o;
    }
    std::unique_ptr<AccountDevice> makeDevice(const QString& machine)
    {
        return std::make_unique<AccountDevice>(standIn.baseUrl(), cloud::AccountSessionTimeouts {}, standIn.anonKey(), machine);
    }

    CloudStandIn standIn;
};

TEST_P(AccountAttach, MainRegisterReattachingAtEveryStartKeepsItsFeedPosition)
{
    auto registerDevice = makeDevice(QStringLiteral("register-machine"));
    const QString code = registerDevice->ownCode();
    standIn.onServer([&](CloudService& s) { s.addMember(kBusiness, code, QStringLiteral("primary")); });

    const cloud::AccountAuthResult signedIn
        = await(registerDevice->session.signInWithPassword(QStringLiteral(" Ali@X.com "), QStringLiteral("gizli-şifre")));
    ASSERT_TRUE(signedIn.ok) << signedIn.message.toStdString();
    await(registerDevice->session.refreshAccountRegisters());
    ASSERT_TRUE(registerDevice->pairing.paired());
    EXPECT_EQ(registerDevice->pairing.role(), QStringLiteral("primary"));
    EXPECT_EQ(registerDevice->pairing.companyName(), QStringLiteral("Deneme Kafe"));

    // The listener has come this far in the feed.
    const std::shared_ptr<platform::PreferencesStore> store = registerDevice->store();
    ASSERT_TRUE(store->writeInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq), 40));
    const QStringList applied { QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("40") };
    ASSERT_TRUE(store->writeStringList(QString::fromLatin1(cloud::BusinessSyncKeys::kAppliedEventIds), applied));

    for (int start = 0; start < 2; ++start) {
        await(registerDevice->session.refreshAccountRegisters());
        EXPECT_EQ(registerDevice->store()->readInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq)), 40);
        EXPECT_EQ(registerDevice->store()->readStringList(QString::fromLatin1(cloud::BusinessSyncKeys::kAppliedEventIds)), applied);
    }
    EXPECT_TRUE(registerDevice->restore.packages.isEmpty());
}

TEST_P(AccountAttach, PhoneChoosesTheRegisterAndTakesItsPackageOver)
{
    auto registerDevice = makeDevice(QStringLiteral("register-machine"));
    const QString mainCode = registerDevice->ownCode();
    standIn.onServer([&](CloudService& s) {
        s.addMember(kBusiness, mainCode, QStringLiteral("primary"));
        s.storeBackup(mainCode, kBusiness,
            QJsonObject { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Çay") } } } } });
    });

    auto phone = makeDevice(QStringLiteral("phone-machine"));
    const cloud::AccountConnectResult connected = await(phone->session.signInAndConnect(QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre")));
    ASSERT_TRUE(connected.ok) << connected.message.value_or(QString()).toStdString();
    EXPECT_EQ(connected.state, AccountBusinessAttachOutcome::needsSelection);
    ASSERT_TRUE(connected.registers);
    ASSERT_EQ(connected.registers->registers.size(), 1);
    const cloud::AccountRegister chosen = connected.registers->registers[0];
    EXPECT_EQ(chosen.deviceCode, mainCode);
    EXPECT_EQ(chosen.displayName(), QStringLiteral("Deneme Kafe"));
    EXPECT_FALSE(phone->pairing.paired());

    const cloud::AccountRegistersResult attached = await(phone->session.attachAsManagerDevice(chosen.deviceCode));
    ASSERT_EQ(attached.outcome, AccountBusinessAttachOutcome::attached) << attached.message.value_or(QString()).toStdString();
    EXPECT_TRUE(phone->pairing.isPairedMobileDevice());
    EXPECT_EQ(phone->pairing.primaryDeviceId(), mainCode);
    ASSERT_EQ(phone->restore.packages.size(), 1);
    EXPECT_EQ(phone->restore.packages[0].value(QStringLiteral("products")).toArray().size(), 1);
    EXPECT_EQ(attached.registers.size(), 1) << "the fresh list comes with the outcome";
}

TEST_P(AccountAttach, FormerMainRegisterPairedByCodeBecomesAPhoneAtTheCurrentFeedPosition)
{
    auto device = makeDevice(QStringLiteral("old-register"));
    const QString code = device->ownCode();
    QString pairingCode;
    standIn.onServer([&](CloudService& s) {
        s.addMember(kBusiness, QStringLiteral("TARVO-0001"), QStringLiteral("primary"), "main-key");
        s.seedEvents(kBusiness, QStringLiteral("TARVO-0001"), QStringLiteral("orders_updated"), { QJsonObject {}, QJsonObject {}, QJsonObject {} });
        pairingCode = s.addPairingCode(kBusiness);
    });
    device->pair(QStringLiteral("elsewhere"), QStringLiteral("Eski Dükkan"), code, QStringLiteral("primary"));
    ASSERT_TRUE(device->store()->writeInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq), 90));

    const cloud::PairingJoinResult joined = await(device->session.joinBusinessByCode(pairingCode.toLower()));
    ASSERT_TRUE(joined.ok) << joined.message.value_or(QString()).toStdString();
    EXPECT_EQ(joined.companyName, QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(device->pairing.role(), QStringLiteral("mobile"));
    EXPECT_EQ(device->pairing.primaryDeviceId(), QStringLiteral("TARVO-0001"));
    EXPECT_EQ(device->store()->readInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq)), 3);
    EXPECT_EQ(device->store()->readStringList(QString::fromLatin1(cloud::BusinessSyncKeys::kAppliedEventIds)), QStringList());
    ASSERT_EQ(device->restore.restores.size(), 1);
    EXPECT_TRUE(device->restore.restores[0].usersOnly);

    const cloud::PairingJoinResult again = await(device->session.joinBusinessByCode(QStringLiteral("ZZZZZZZZ")));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, QStringLiteral("Eşleştirme kodu geçersiz veya süresi dolmuş."));
    EXPECT_EQ(device->pairing.companyName(), QStringLiteral("Deneme Kafe"));
}

INSTANTIATE_TEST_SUITE_P(Storages, AccountAttach, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
