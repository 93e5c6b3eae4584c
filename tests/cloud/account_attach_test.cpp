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
    // The account is added before the business that names it as owner by mail address. Devices are
    // not members yet; tests that need one add it themselves.
    AccountAttach()
        : standIn(options())
    {
        standIn.onServer([](CloudService& s) {
            s.addAccount({ QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre") });
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("ali@x.com"));
        });
    }
    // Static because it runs in the initializer list, before standIn exists. It carries the test
    // parameter, the storage kind, into the server's options.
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
    // The server already knows this device as the main register, so attaching finds its existing
    // membership and needs no selection or takeover.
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

    // Each round stands for a program start. Attaching again must leave both the position and the
    // applied ids alone: a lower position would bring old events back, and a higher one would skip
    // events not yet handled.
    for (int start = 0; start < 2; ++start) {
        await(registerDevice->session.refreshAccountRegisters());
        EXPECT_EQ(registerDevice->store()->readInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq)), 40);
        EXPECT_EQ(registerDevice->store()->readStringList(QString::fromLatin1(cloud::BusinessSyncKeys::kAppliedEventIds)), applied);
    }
    // Attaching as the main register of its own business must not replace local data with a
    // package from the cloud.
    EXPECT_TRUE(registerDevice->restore.packages.isEmpty());
}

TEST_P(AccountAttach, PhoneChoosesTheRegisterAndTakesItsPackageOver)
{
    auto registerDevice = makeDevice(QStringLiteral("register-machine"));
    const QString mainCode = registerDevice->ownCode();
    // The main register exists here as a server member with a backup of one product; its own
    // session takes no part in the test.
    standIn.onServer([&](CloudService& s) {
        s.addMember(kBusiness, mainCode, QStringLiteral("primary"));
        s.storeBackup(mainCode, kBusiness,
            QJsonObject { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Çay") } } } } });
    });

    auto phone = makeDevice(QStringLiteral("phone-machine"));
    const cloud::AccountConnectResult connected = await(phone->session.signInAndConnect(QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre")));
    ASSERT_TRUE(connected.ok) << connected.message.value_or(QString()).toStdString();
    // Signing in from a device that is not a member succeeds but stops at a choice. The phone
    // stays unpaired until a register is picked, even though there is just one to pick.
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
    // The package holding the single planted product has been handed to the restore step once, as
    // part of attaching.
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
        // Three events put the business's feed at position 3, the value the device must have
        // stored after joining.
        s.seedEvents(kBusiness, QStringLiteral("TARVO-0001"), QStringLiteral("orders_updated"), { QJsonObject {}, QJsonObject {}, QJsonObject {} });
        pairingCode = s.addPairingCode(kBusiness);
    });
    // The device starts as the main register of another business with its feed position at 90.
    // Position numbers belong to one business's feed, so keeping 90 would make it ask for events
    // after 90 here and miss the fourth.
    device->pair(QStringLiteral("elsewhere"), QStringLiteral("Eski Dükkan"), code, QStringLiteral("primary"));
    ASSERT_TRUE(device->store()->writeInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq), 90));

    // The code is entered in lower case and must still be accepted.
    const cloud::PairingJoinResult joined = await(device->session.joinBusinessByCode(pairingCode.toLower()));
    ASSERT_TRUE(joined.ok) << joined.message.value_or(QString()).toStdString();
    EXPECT_EQ(joined.companyName, QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(device->pairing.role(), QStringLiteral("mobile"));
    EXPECT_EQ(device->pairing.primaryDeviceId(), QStringLiteral("TARVO-0001"));
    EXPECT_EQ(device->store()->readInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq)), 3);
    // The ids of applied events came from the old feed's bookkeeping and are emptied together with
    // the position change.
    EXPECT_EQ(device->store()->readStringList(QString::fromLatin1(cloud::BusinessSyncKeys::kAppliedEventIds)), QStringList());
    ASSERT_EQ(device->restore.restores.size(), 1);
    // Joining by code restores the users alone, unlike the account route above, which takes over a
    // whole package.
    EXPECT_TRUE(device->restore.restores[0].usersOnly);

    // A refused code must leave the existing pairing as it was, so the company name is checked
    // again afterwards.
    const cloud::PairingJoinResult again = await(device->session.joinBusinessByCode(QStringLiteral("ZZZZZZZZ")));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, QStringLiteral("Eşleştirme kodu geçersiz veya süresi dolmuş."));
    EXPECT_EQ(device->pairing.companyName(), QStringLiteral("Deneme Kafe"));
}

// A new PC for a shop whose main register broke: its attach is refused naming the old register; once
// the owner agrees it becomes the main register, the old one stays a second register, and the old
// one's backup is the one restored and can be fetched by the new PC.
TEST_P(AccountAttach, ANewPcTakesTheBrokenMainRegistersPlaceAndItsBackup)
{
    auto broken = makeDevice(QStringLiteral("broken-machine"));
    const QString oldCode = broken->ownCode();
    // The server member gets the device's real key, so the old register can still identify itself
    // in the last request of this test.
    const QByteArray oldKey = await(broken->edge.deviceKey()).toLatin1();
    standIn.onServer([&](CloudService& s) {
        s.addMember(kBusiness, oldCode, QStringLiteral("primary"), oldKey);
        s.storeBackup(oldCode, kBusiness, QJsonObject { { QStringLiteral("orders"), QJsonArray { QJsonObject { { QStringLiteral("id"), 95 } } } } });
    });

    auto fresh = makeDevice(QStringLiteral("new-machine"));
    const QString newCode = fresh->ownCode();
    ASSERT_TRUE(await(fresh->session.signInWithPassword(QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre"))).ok);
    const cloud::AccountRegistersResult refused = await(fresh->session.attachAsPrimaryRegister());
    EXPECT_EQ(refused.outcome, AccountBusinessAttachOutcome::failed);
    EXPECT_EQ(refused.message, QStringLiteral("İşletmenin başka bir ana kasası var."));
    // The refusal carries the old register's code and company name. They are what a caller needs
    // to ask the owner and then pass the code to takeOverAsPrimaryRegister.
    EXPECT_EQ(refused.otherPrimaryDeviceId, oldCode);
    EXPECT_EQ(refused.otherCompanyName, QStringLiteral("Deneme Kafe"));
    EXPECT_FALSE(fresh->pairing.paired());

    // A code that is no main register of the account's businesses takes nothing over.
    const cloud::AccountConnectResult wrong = await(fresh->session.takeOverAsPrimaryRegister(QStringLiteral("TARVO-FFFF")));
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, QStringLiteral("Seçilen kasa hesabın işletmelerinden birinin ana kasası değil."));
    EXPECT_TRUE(fresh->restore.restores.isEmpty());

    const cloud::AccountConnectResult taken = await(fresh->session.takeOverAsPrimaryRegister(oldCode));
    ASSERT_TRUE(taken.ok) << taken.message.value_or(QString()).toStdString();
    EXPECT_TRUE(fresh->pairing.paired());
    EXPECT_EQ(fresh->pairing.role(), QStringLiteral("primary"));
    EXPECT_EQ(fresh->pairing.primaryDeviceId(), newCode);
    ASSERT_EQ(fresh->restore.restores.size(), 1);
    // The restore is forced and names the old register as its source, because the new PC has no
    // backup under its own code.
    EXPECT_TRUE(fresh->restore.restores[0].force);
    EXPECT_EQ(fresh->restore.restores[0].sourceDeviceId, oldCode);

    const std::optional<QList<cloud::AccountRegister>> registers = await(fresh->session.fetchAccountRegisters());
    // The list still has one entry after the takeover, now with the new code: the old register is
    // no longer offered as a main register.
    ASSERT_TRUE(registers && registers->size() == 1);
    EXPECT_EQ(registers->at(0).deviceCode, newCode);

    StandInCaller caller(standIn);
    const QByteArray newKey = await(fresh->edge.deviceKey()).toLatin1();
    // Asks the server directly, with the new PC's code and key but the old register's code as
    // target. Status 200 shows that the new main register may read a backup stored under another
    // device of its business.
    const StandInReply fetched = caller.call({ QStringLiteral("backup-fetch"),
        QJsonObject { { QStringLiteral("device_id"), newCode }, { QStringLiteral("target_device_id"), oldCode } }, newKey });
    ASSERT_EQ(fetched.status, 200) << fetched.raw.toStdString();
    EXPECT_EQ(fetched.body.value(QStringLiteral("data")).toObject().value(QStringLiteral("orders")).toArray().size(), 1);
    // The old register, should it come back, is still in the business.
    const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), oldCode }, { QStringLiteral("business_id"), kBusiness }, { QStringLiteral("since_event_seq"), 0 } },
        oldKey });
    EXPECT_EQ(pulled.status, 200) << pulled.raw.toStdString();
}

// Runs the four tests once per storage, eight runs in all, with storageName supplying the suffix
// that tells them apart in the results.
INSTANTIATE_TEST_SUITE_P(Storages, AccountAttach, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
