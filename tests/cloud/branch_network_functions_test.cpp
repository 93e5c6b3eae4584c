#include "stand_in_fixture.h"

#include "branches/branch_record.h"

#include <QJsonArray>

#include <atomic>

namespace tarvo::test {
namespace {

using cloudserver::CloudService;
using Storage = CloudStandIn::Storage;

// These codes serve as device ids in request bodies and as the lookup for keyOf(), so a device
// added here needs a membership in the constructor and a key there.
const QString kHeadOffice = QStringLiteral("TARVO-0001");
const QString kBranch = QStringLiteral("TARVO-0002");
const QString kPhone = QStringLiteral("TARVO-0003"); // the head office's phone
const QString kStranger = QStringLiteral("TARVO-0009"); // another owner's register

// A head office, a branch register with a business of its own, the head office's phone and a
// register of another owner that must never see or join the network.
class BranchNetworkFunctions : public ::testing::TestWithParam<Storage> {
protected:
    BranchNetworkFunctions()
        : standIn(options())
        , caller(standIn)
    {
        // The keys given to addMember() must match keyOf() letter for letter. The phone gets a
        // membership in the head office's business but no business of its own, which sets it apart
        // from the registers in the refusals below.
        standIn.onServer([](CloudService& s) {
            s.addBusiness(QStringLiteral("biz-hq"), QStringLiteral("Merkez Kafe"), {}, kHeadOffice);
            s.addBusiness(QStringLiteral("biz-kadikoy"), QStringLiteral("Kadıköy Kafe"), {}, kBranch);
            s.addBusiness(QStringLiteral("biz-other"), QStringLiteral("Komşu Fırın"), {}, kStranger);
            s.addMember(QStringLiteral("biz-hq"), kHeadOffice, QStringLiteral("primary"), "hq-key");
            s.addMember(QStringLiteral("biz-kadikoy"), kBranch, QStringLiteral("primary"), "branch-key");
            s.addMember(QStringLiteral("biz-hq"), kPhone, QStringLiteral("mobile"), "phone-key");
            s.addMember(QStringLiteral("biz-other"), kStranger, QStringLiteral("primary"), "other-key");
        });
    }

    CloudStandIn::Options options()
    {
        CloudStandIn::Options o;
        o.storage = GetParam();
        // The clock is read anew at each call, so adding to it in a test ages codes and locks on
        // the server without waiting.
        o.nowSecs = [this] { return now.load(); };
        return o;
    }

    // Any device that is not one of the first three gets the stranger's key, so a new device needs
    // its own case here.
    static QByteArray keyOf(const QString& device)
    {
        if (device == kHeadOffice)
            return "hq-key";
        if (device == kBranch)
            return "branch-key";
        if (device == kPhone)
            return "phone-key";
        return "other-key";
    }

    // The body is taken by value and the device code is written last, replacing one already in it.
    // The code and the key thus belong to the same device in every request sent this way.
    StandInReply network(const QString& device, QJsonObject body)
    {
        body.insert(QStringLiteral("device_id"), device);
        return caller.call({ QStringLiteral("branch-network-sync"), body, keyOf(device) });
    }

    // The code comes from a different cloud function than the rest, and the device asks for it
    // about itself. A refused request shows up as an empty string, because the status is not
    // passed on.
    QString linkCodeOf(const QString& device)
    {
        const StandInReply reply = caller.call({ QStringLiteral("patron-branch-code"),
            QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("action"), QStringLiteral("generate") },
                { QStringLiteral("primary_device_id"), device } },
            keyOf(device) });
        return reply.body.value(QStringLiteral("link_code")).toString();
    }

    // The first argument is the device that asks, the second the register to be linked, whose own
    // code the third should be.
    StandInReply verify(const QString& device, const QString& target, const QString& code)
    {
        return network(device,
            QJsonObject { { QStringLiteral("action"), QStringLiteral("verify_link") }, { QStringLiteral("target_device_id"), target },
                { QStringLiteral("confirmation_code"), code } });
    }

    // Names and ids follow from the position in the list: the second code gets the name "Şube 2",
    // sort_order 1 and local_id 2. The fetch checks rely on this numbering.
    StandInReply sync(const QString& device, const QStringList& codes)
    {
        QJsonArray branches;
        for (int i = 0; i < codes.size(); ++i)
            branches.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("Şube %1").arg(i + 1) },
                { QStringLiteral("primary_device_id"), codes[i] }, { QStringLiteral("sort_order"), i }, { QStringLiteral("local_id"), i + 1 } });
        return network(device,
            QJsonObject { { QStringLiteral("action"), QStringLiteral("sync") }, { QStringLiteral("company_name"), QStringLiteral("Merkez Kafe") },
                { QStringLiteral("branches"), branches } });
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test then runs
    // on with unlinked registers and reports more failures.
    void link()
    {
        const StandInReply linked = verify(kHeadOffice, kBranch, linkCodeOf(kBranch));
        ASSERT_EQ(linked.status, 200) << linked.raw.toStdString();
    }

    std::atomic<qint64> now { 1'800'000'000 };
    CloudStandIn standIn;
    StandInCaller caller;
};

// One code is carried through all the refusals and then accepted, which shows that a failed
// attempt does not use it up.
TEST_P(BranchNetworkFunctions, RegisterLinkNeedsTheTargetsOwnFreshCodeOnce)
{
    const QString code = linkCodeOf(kBranch);
    ASSERT_EQ(code.size(), 6);
    const QString strangersCode = linkCodeOf(kStranger);
    // Each row breaks one condition of a valid link, such as an unknown target or a register
    // naming itself. Four of them come from the head office, below the five wrong codes that the
    // next test needs for a lockout; another such row could turn the later success into a 429.
    const struct {
        QString caller;
        QString target;
        QString code;
        int status;
    } refusals[] = {
        { kHeadOffice, kBranch, QString(), 400 },
        { kHeadOffice, kBranch, strangersCode, 400 }, // a code of another register
        { kHeadOffice, QStringLiteral("kasa-2"), code, 400 },
        { kHeadOffice, kHeadOffice, code, 400 },
        { kPhone, kBranch, code, 403 }, // only the head office links registers
    };
    for (const auto& r : refusals) {
        const StandInReply reply = verify(r.caller, r.target, r.code);
        EXPECT_EQ(reply.status, r.status) << r.caller.toStdString() << " " << r.target.toStdString();
        // Comparing with true also covers a reply that has no success field at all.
        EXPECT_NE(reply.body.value(QStringLiteral("success")), true);
    }

    const StandInReply linked = verify(kHeadOffice, kBranch, code);
    ASSERT_EQ(linked.status, 200) << linked.raw.toStdString();
    EXPECT_EQ(linked.body.value(QStringLiteral("success")), true);
    EXPECT_EQ(verify(kHeadOffice, kBranch, code).status, 400) << "a link code is good once";

    // The first code is spent by now, so a new one is needed. The clock then moves 601 seconds,
    // one past the ten minutes.
    const QString late = linkCodeOf(kBranch);
    now += 601;
    EXPECT_EQ(verify(kHeadOffice, kBranch, late).status, 400) << "a link code lives ten minutes";
}

TEST_P(BranchNetworkFunctions, WrongLinkCodesLockTheHeadOfficeOutForAWhile)
{
    const QString code = linkCodeOf(kBranch);
    // Whatever code was drawn, this one differs: 000000 is used unless it is the real code, and
    // then 111111.
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // All five wrong attempts still get the plain 400; the lockout shows only on the sixth.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(verify(kHeadOffice, kBranch, wrong).status, 400);
    // The right code is sent here, so the 429 proves that the lock is looked at before the code.
    EXPECT_EQ(verify(kHeadOffice, kBranch, code).status, 429) << "six digits must not be guessed in a row";
    // 901 seconds end the lockout but also outlive the ten minutes of the first code, which is why
    // the next line asks for a new one.
    now += 15 * 60 + 1;
    EXPECT_EQ(verify(kHeadOffice, kBranch, linkCodeOf(kBranch)).status, 200);
}

TEST_P(BranchNetworkFunctions, SyncStoresLinkedRegistersAndFetchReportsTheirBackups)
{
    // Must precede the sync, since the branch stays in the stored list only as a linked register.
    link();
    // The branch uploads a backup: two sales today, one of them refunded, one yesterday.
    const QString today = QDateTime::fromSecsSinceEpoch(now.load()).toString(QStringLiteral("yyyy-MM-dd"));
    // Both dates come from the test's clock in local time, so the result does not hang on the day
    // the test is run.
    const QString yesterday = QDateTime::fromSecsSinceEpoch(now.load() - 86400).toString(QStringLiteral("yyyy-MM-dd"));
    const QJsonArray sales {
        QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("total_amount"), 120.5 }, { QStringLiteral("is_refunded"), 0 },
            { QStringLiteral("created_at"), today + QStringLiteral("T09:15:00.000") } },
        QJsonObject { { QStringLiteral("id"), 2 }, { QStringLiteral("total_amount"), 80 }, { QStringLiteral("is_refunded"), 1 },
            { QStringLiteral("created_at"), today + QStringLiteral("T10:00:00.000") } },
        QJsonObject { { QStringLiteral("id"), 3 }, { QStringLiteral("total_amount"), 30 }, { QStringLiteral("is_refunded"), 0 },
            { QStringLiteral("created_at"), yesterday + QStringLiteral("T18:00:00.000") } },
    };
    // The backup goes up under the branch's own key before the list is stored, and the fetch has
    // to bring the two together.
    const StandInReply uploaded = caller.call({ QStringLiteral("backup-sync"),
        QJsonObject { { QStringLiteral("device_id"), kBranch },
            { QStringLiteral("backup"), QJsonObject { { QStringLiteral("backup_date"), today + QStringLiteral("T10:05:00.000") },
                                            { QStringLiteral("sales"), sales } } } },
        keyOf(kBranch) });
    ASSERT_EQ(uploaded.status, 200) << uploaded.raw.toStdString();

    // A register of another owner in the list is left out, with a word about it.
    const StandInReply synced = sync(kHeadOffice, { kHeadOffice, kBranch, kStranger });
    ASSERT_EQ(synced.status, 200) << synced.raw.toStdString();
    EXPECT_FALSE(synced.body.value(QStringLiteral("message")).toString().isEmpty());
    // The branch is a primary register in its own business, yet being linked gives it no right to
    // the list. Both refused calls carry one entry, so the two rows found below also show that
    // they changed nothing.
    EXPECT_EQ(sync(kBranch, { kBranch }).status, 403) << "a branch does not rewrite the network";
    EXPECT_EQ(sync(kPhone, { kHeadOffice }).status, 403);

    // The parser is handed the test's clock too; the real time would be far from the server's and
    // spoil the comparison with the backup time.
    const QDateTime localNow = QDateTime::fromSecsSinceEpoch(now.load());
    // Head office, branch and phone must all get the same picture of the network, although only
    // one of them may write it.
    for (const QString& device : { kHeadOffice, kBranch, kPhone }) {
        SCOPED_TRACE(device.toStdString());
        const StandInReply fetched = network(device, QJsonObject { { QStringLiteral("action"), QStringLiteral("fetch") } });
        ASSERT_EQ(fetched.status, 200) << fetched.raw.toStdString();
        // Read as the program reads it.
        const branches::BranchNetworkResult read = branches::parseBranchNetworkReply(fetched.raw, fetched.status, localNow);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.organizationId, QStringLiteral("biz-hq"));
        // Three registers were sent and two come back, the stranger's being dropped without
        // failing the whole sync.
        ASSERT_EQ(read.rows.size(), 2);
        EXPECT_EQ(read.rows[0].primaryDeviceId, kHeadOffice);
        // The head office never uploaded a backup here, so it is reported as neither backed up nor
        // online, even while it is the one asking.
        EXPECT_FALSE(read.rows[0].hasBackup);
        EXPECT_FALSE(read.rows[0].online);
        EXPECT_EQ(read.rows[0].localId, 1);
        const branches::BranchNetworkRow& branch = read.rows[1];
        EXPECT_EQ(branch.primaryDeviceId, kBranch);
        // The name is the one the head office gave in its list, while the business id and company
        // name below come from the branch's own business, not from the "Merkez Kafe" sent with the
        // sync.
        EXPECT_EQ(branch.name, QStringLiteral("Şube 2"));
        EXPECT_EQ(branch.businessId, QStringLiteral("biz-kadikoy"));
        EXPECT_EQ(branch.companyName, QStringLiteral("Kadıköy Kafe"));
        EXPECT_TRUE(branch.hasBackup);
        EXPECT_TRUE(branch.online);
        // This is the server's time at the upload, as the clock has not moved since, and not the
        // 10:05 that the backup states as its own date.
        EXPECT_EQ(branch.lastBackupAt, localNow);
        // Only the first sale counts. Adding the refunded 80 would give 200.5, and adding
        // yesterday's 30 would give 150.5.
        EXPECT_DOUBLE_EQ(branch.todayRevenue, 120.5);
        EXPECT_EQ(branch.localId, 2);
    }
    // A register outside the network is answered normally with an empty list, not refused.
    const StandInReply strangers = network(kStranger, QJsonObject { { QStringLiteral("action"), QStringLiteral("fetch") } });
    ASSERT_EQ(strangers.status, 200);
    EXPECT_EQ(strangers.body.value(QStringLiteral("branches")).toArray().size(), 0) << "another owner sees nothing of it";
    EXPECT_EQ(network(kHeadOffice, QJsonObject { { QStringLiteral("action"), QStringLiteral("merge") } }).status, 400);
}

TEST_P(BranchNetworkFunctions, CentralCatalogueGoesFromTheHeadOfficeToItsBranchesOnly)
{
    link();
    // The version passed is the one the device already holds; the server compares it with the
    // stored one to decide whether to send the catalogue.
    const auto pull = [&](const QString& device, qint64 held) {
        return network(device,
            QJsonObject { { QStringLiteral("action"), QStringLiteral("pull_catalog") }, { QStringLiteral("product_sync_version"), held } });
    };
    // Catalogue and version are plain JSON values so that the table below can also send wrong
    // types.
    const auto push = [&](const QString& device, const QJsonValue& catalog, const QJsonValue& version) {
        return network(device,
            QJsonObject { { QStringLiteral("action"), QStringLiteral("push_catalog") }, { QStringLiteral("catalog"), catalog },
                { QStringLiteral("product_sync_version"), version } });
    };
    // Before the first push a pull succeeds and just lacks the catalogue field, so a branch need
    // not treat this as an error.
    const StandInReply before = pull(kBranch, 0);
    ASSERT_EQ(before.status, 200);
    EXPECT_EQ(before.body.value(QStringLiteral("success")), true);
    EXPECT_FALSE(before.body.contains(QStringLiteral("catalog")));

    const QJsonObject catalog { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 7 }, { QStringLiteral("name"), QStringLiteral("Çay") } } } },
        { QStringLiteral("product_sync_version"), 3 } };
    // The first two rows fail on who sends, the rest on what is sent: an array in place of an
    // object, version 0, and the number 3 written as a string.
    const struct {
        QString device;
        QJsonValue catalog;
        QJsonValue version;
        int status;
    } refusals[] = {
        { kBranch, catalog, 3, 403 },
        { kPhone, catalog, 3, 403 },
        { kHeadOffice, QJsonArray {}, 3, 400 },
        { kHeadOffice, catalog, 0, 400 },
        { kHeadOffice, catalog, QStringLiteral("3"), 400 },
    };
    for (const auto& r : refusals)
        EXPECT_EQ(push(r.device, r.catalog, r.version).status, r.status) << r.device.toStdString();
    ASSERT_EQ(push(kHeadOffice, catalog, 3).status, 200);

    // Holding 2 while 3 is stored brings the whole catalogue; holding 3 brings the version number
    // alone.
    const StandInReply fresh = pull(kBranch, 2);
    ASSERT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body.value(QStringLiteral("catalog")).toObject(), catalog);
    EXPECT_EQ(fresh.body.value(QStringLiteral("product_sync_version")).toDouble(), 3);
    const StandInReply current = pull(kBranch, 3);
    EXPECT_FALSE(current.body.contains(QStringLiteral("catalog")));
    EXPECT_EQ(current.body.value(QStringLiteral("product_sync_version")).toDouble(), 3);
    // A held version of 0 would bring the catalogue to a linked branch, so its absence here is due
    // to the stranger's place outside the network.
    EXPECT_FALSE(pull(kStranger, 0).body.contains(QStringLiteral("catalog"))) << "outside the network";
}

// A completed transfer reaches only a register linked into the sender's network, is stored once
// however often it is sent, and waits for its target until that one acknowledges it.
TEST_P(BranchNetworkFunctions, TransfersWaitForTheirLinkedTargetUntilAcknowledged)
{
    const QJsonObject transfer { { QStringLiteral("side"), QStringLiteral("in") }, { QStringLiteral("quantity"), 5 } };
    const auto send = [&](const QString& device, const QString& target, const QString& key) {
        return network(device,
            QJsonObject { { QStringLiteral("action"), QStringLiteral("send_transfer") }, { QStringLiteral("target_device_id"), target },
                { QStringLiteral("transfer_key"), key }, { QStringLiteral("transfer"), transfer } });
    };
    // A reply without a transfers field also ends up as an empty array.
    const auto waiting = [&](const QString& device) {
        return network(device, QJsonObject { { QStringLiteral("action"), QStringLiteral("fetch_transfers") } })
            .body.value(QStringLiteral("transfers"))
            .toArray();
    };
    // The same request is accepted further down, with link() as the condition that changed.
    EXPECT_EQ(send(kHeadOffice, kBranch, QStringLiteral("t:1")).status, 403) << "not linked yet";
    link();
    // The rows use the key t:1 that the valid send needs later, so a refusal must not reserve it.
    const struct {
        QString device;
        QString target;
        QString key;
        int status;
    } refusals[] = {
        { kPhone, kBranch, QStringLiteral("t:1"), 403 }, // only the head office sends
        { kBranch, kBranch, QStringLiteral("t:1"), 403 },
        { kHeadOffice, kStranger, QStringLiteral("t:1"), 403 }, // another owner's register
        { kHeadOffice, kHeadOffice, QStringLiteral("t:1"), 400 },
        { kHeadOffice, kBranch, QString(), 400 },
    };
    for (const auto& r : refusals)
        EXPECT_EQ(send(r.device, r.target, r.key).status, r.status) << r.device.toStdString() << " → " << r.target.toStdString();
    ASSERT_EQ(send(kHeadOffice, kBranch, QStringLiteral("t:1")).status, 200);
    // Three accepted sends with two different keys leave two waiting transfers, as the list size
    // below confirms.
    ASSERT_EQ(send(kHeadOffice, kBranch, QStringLiteral("t:1")).status, 200) << "a resend is answered like the first";
    ASSERT_EQ(send(kHeadOffice, kBranch, QStringLiteral("t:2")).status, 200);

    EXPECT_TRUE(waiting(kStranger).isEmpty());
    EXPECT_TRUE(waiting(kPhone).isEmpty());
    const QJsonArray list = waiting(kBranch);
    ASSERT_EQ(list.size(), 2);
    // The server puts the sender's code in front, so t:1 is stored as TARVO-0001:t:1. An
    // acknowledgement has to name this full key, not the one that was sent.
    const QString key = list[0].toObject().value(QStringLiteral("transfer_key")).toString();
    EXPECT_EQ(key, kHeadOffice + QStringLiteral(":t:1"));
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("transfer")).toObject(), transfer);

    // Gives the number of transfers the server counted as acknowledged, which is 0 for a foreign
    // or repeated key.
    const auto acknowledge = [&](const QString& device) {
        return network(device,
            QJsonObject { { QStringLiteral("action"), QStringLiteral("ack_transfers") }, { QStringLiteral("transfer_keys"), QJsonArray { key } } })
            .body.value(QStringLiteral("acknowledged"))
            .toInt();
    };
    EXPECT_EQ(acknowledge(kStranger), 0) << "only the target acknowledges";
    EXPECT_EQ(waiting(kBranch).size(), 2);
    // The first acknowledgement removes t:1 from the list and the second finds nothing left to do,
    // so repeating it is harmless; t:2 keeps waiting.
    EXPECT_EQ(acknowledge(kBranch), 1);
    EXPECT_EQ(acknowledge(kBranch), 0);
    EXPECT_EQ(waiting(kBranch).size(), 1);
}

// Every TEST_P above runs against both storages, so an expectation that holds for only one of them
// fails here.
INSTANTIATE_TEST_SUITE_P(Storages, BranchNetworkFunctions, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
