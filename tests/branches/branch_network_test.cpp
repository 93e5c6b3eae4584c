/*
 * Checks how a register exchanges link codes, its branch list and its product catalogue with the
 * cloud. The request tests point a BranchRegister at a BranchEdge, which gives back the answer set
 * last and records the requests, so a test sets an answer, makes a call, then compares the result,
 * the body sent and what the register stored. Reading of network rows and applying them to the
 * branch list are tested without a cloud. The last test instead joins two registers through a
 * CloudStandIn and follows a catalogue from one database into the other. Within a test the steps
 * build on each other, since stored versions and the set answer carry over.
 */
#include "branch_fixture.h"

#include "support/cloud_stand_in.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

using branches::BranchNetworkRow;
using branches::BranchRecord;

// Inserting replaces a "success" that extra may already hold, so this cannot build a refusal; the
// tests write those bodies out in full.
QJsonObject successReply(QJsonObject extra = {})
{
    extra.insert(QStringLiteral("success"), true);
    return extra;
}

TEST(BranchNetworkTest, withoutACloudNothingIsSent)
{
    // With no base URL given, the register has no cloud. The admin is signed in so that the
    // catalogue calls cannot stop at the refusal a cashier gets.
    BranchRegister reg;
    reg.signInAdmin();
    EXPECT_EQ(await(reg.network().generateLinkCode()).message, std::optional<QString>(QStringLiteral("Supabase yapılandırması eksik.")));
    EXPECT_EQ(await(reg.network().verifyRegisterLink(QStringLiteral("123456"), QStringLiteral("TARVO-A1B2"))).message,
        std::optional<QString>(QStringLiteral("Supabase yapılandırması eksik.")));
    // Unlike the link calls, the fetch fails without a text: ok is false and message holds
    // nothing, so a caller cannot count on having something to show.
    const branches::BranchNetworkResult fetched = await(reg.network().fetchBranchNetwork());
    EXPECT_FALSE(fetched.ok);
    EXPECT_FALSE(fetched.message);
    EXPECT_FALSE(await(reg.network().syncBranchNetwork()).ok);
    // The catalogue pull has its own wording for the same state, apart from the one the link calls
    // share.
    EXPECT_EQ(await(reg.network().pullCentralCatalog()).message, std::optional<QString>(QStringLiteral("Katalog çekme kullanılamıyor.")));
    EXPECT_FALSE(await(reg.network().pushCentralCatalog()).ok);
    // A publish raises the version before it sends, so this holds only if the check for a cloud
    // comes before the raise.
    EXPECT_EQ(reg.setting(QStringLiteral("product_sync_version")), QVariant()) << "no version raised without a cloud";
}

// The link calls' requests, and how each kind of reply reads.
TEST(BranchNetworkTest, linkCodeAndVerificationReplies)
{
    // The edge is declared first because the register needs its address, and so it also outlives
    // the register when the test ends.
    BranchEdge edge;
    BranchRegister reg(edge.baseUrl());
    const QString code = await(reg.service().deviceCode());

    // ok and linkCode are separate facts: this reply gives ok true, an expiry and an empty
    // linkCode. A caller has to test both before it uses the code.
    edge.answerAlways(branchJsonAnswer(200, successReply({ { QStringLiteral("expires_at"), QStringLiteral("2026-03-10 14:40") } })));
    const branches::LinkCodeResult noCode = await(reg.network().generateLinkCode());
    EXPECT_TRUE(noCode.ok);
    EXPECT_FALSE(noCode.linkCode) << "a success without a code carries none, and the screen refuses it";
    EXPECT_EQ(noCode.expiresAt, std::optional<QString>(QStringLiteral("2026-03-10 14:40")));
    EXPECT_EQ(edge.seen.back().path, QStringLiteral("/functions/v1/patron-branch-code"));
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("action")).toString(), QStringLiteral("generate"));
    // The register names itself in both fields, with the same device code.
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("primary_device_id")).toString(), code);
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("device_id")).toString(), code);

    // The code arrives here as a JSON number and must still come out as text: 123456 becomes
    // "123456".
    edge.answerAlways(branchJsonAnswer(200, successReply({ { QStringLiteral("link_code"), 123456 } })));
    EXPECT_EQ(await(reg.network().generateLinkCode()).linkCode, std::optional<QString>(QStringLiteral("123456")));

    // Success needs both a good status and a true flag. The 403 case says success true and still
    // fails, with the server's own message kept; a refusal without a message gets the standard
    // text; and "[1, 2]" is valid JSON but no object, so it counts as unreadable.
    const struct {
        BranchEdgeAnswer answer;
        bool ok;
        std::optional<QString> message;
    } verifies[] = {
        { branchJsonAnswer(200, successReply()), true, std::nullopt },
        { branchJsonAnswer(200, { { QStringLiteral("success"), false } }), false, QStringLiteral("Kod doğrulanamadı.") },
        { branchJsonAnswer(403, { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Kod süresi doldu.") } }),
            false, QStringLiteral("Kod süresi doldu.") },
        { { 200, "[1, 2]" }, false, QStringLiteral("Sunucu yanıtı okunamadı.") },
    };
    for (const auto& v : verifies) {
        edge.answerAlways(v.answer);
        // Both arguments carry spaces and the device code small letters, as a person might type
        // them. The checks after the loop expect them trimmed, and the device code in capitals.
        const branches::RegisterLinkCheck checked = await(reg.network().verifyRegisterLink(QStringLiteral(" 123456 "), QStringLiteral(" tarvo-a1b2 ")));
        EXPECT_EQ(checked.ok, v.ok) << v.answer.body.toStdString();
        EXPECT_EQ(checked.message, v.message) << v.answer.body.toStdString();
    }
    // This is the request of the last pass. Its answer was the unreadable one, but the request
    // does not depend on the answer and every pass sends the same arguments.
    const QJsonObject sent = edge.lastBody();
    EXPECT_EQ(edge.seen.back().path, QStringLiteral("/functions/v1/branch-network-sync"));
    EXPECT_EQ(sent.value(QStringLiteral("action")).toString(), QStringLiteral("verify_link"));
    EXPECT_EQ(sent.value(QStringLiteral("target_device_id")).toString(), QStringLiteral("TARVO-A1B2"));
    EXPECT_EQ(sent.value(QStringLiteral("confirmation_code")).toString(), QStringLiteral("123456"));
}

// The sync claims the main branch, names the company, and sends the coded branches at their
// positions in the list; with one branch it sends nothing.
TEST(BranchNetworkTest, syncSendsOnlyCodedBranchesAtTheirPositions)
{
    // No answer is set at first, because the sync with one branch must end before any request; the
    // empty edge.seen below proves it.
    BranchEdge edge;
    BranchRegister reg(edge.baseUrl());
    reg.signInAdmin();
    const QString code = await(reg.service().deviceCode());
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    // The branches are added through the fixture and not through the service, so the service
    // reloads its list before each sync that should see them.
    await(reg.service().reloadBranches());
    EXPECT_EQ(await(reg.network().syncBranchNetwork()).message, std::optional<QString>(QStringLiteral("Senkronize edilecek şube yok.")));
    EXPECT_TRUE(edge.seen.empty());

    // This branch has no code, so it is left out of the request but still takes up position 1.
    // Moda's code is stored with spaces and small letters to show that it is tidied when sent.
    reg.addBranch(QStringLiteral("Kodsuz"), 0, 1);
    const qint64 coded = reg.addBranch(QStringLiteral("Moda"), 0, 2, QStringLiteral(" tarvo-c3d4 "));
    await(reg.service().reloadBranches());
    edge.answerAlways(branchJsonAnswer(200, successReply({ { QStringLiteral("organization_id"), QStringLiteral("org-1") },
        { QStringLiteral("branches"), QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Merkez") },
                                            { QStringLiteral("primary_device_id"), code } } } } })));
    const branches::BranchNetworkResult synced = await(reg.network().syncBranchNetwork());
    ASSERT_TRUE(synced.ok) << synced.message.value_or(QString()).toStdString();
    EXPECT_EQ(synced.organizationId, std::optional<QString>(QStringLiteral("org-1")));
    ASSERT_EQ(synced.rows.size(), 1);
    const QJsonObject sent = edge.lastBody();
    EXPECT_EQ(sent.value(QStringLiteral("action")).toString(), QStringLiteral("sync"));
    // No company name is stored yet, so a stand-by name goes out; once company_info has its row
    // further down, the stored name is sent.
    EXPECT_EQ(sent.value(QStringLiteral("company_name")).toString(), QStringLiteral("İşletme"));
    const QJsonArray branchesSent = sent.value(QStringLiteral("branches")).toArray();
    ASSERT_EQ(branchesSent.size(), 2);
    // The main branch was added without a code, yet it is sent with this register's own device
    // code. That is how the register claims it.
    EXPECT_EQ(branchesSent[0].toObject().value(QStringLiteral("primary_device_id")).toString(), code);
    EXPECT_EQ(branchesSent[0].toObject().value(QStringLiteral("sort_order")).toInt(), 0);
    EXPECT_EQ(branchesSent[0].toObject().value(QStringLiteral("local_id")).toInteger(), main);
    EXPECT_EQ(branchesSent[1].toObject().value(QStringLiteral("primary_device_id")).toString(), QStringLiteral("TARVO-C3D4"));
    // The positions are not closed up after a branch is left out: Merkez is 0, Kodsuz would be 1,
    // and Moda stays 2 and does not become 1.
    EXPECT_EQ(branchesSent[1].toObject().value(QStringLiteral("sort_order")).toInt(), 2);
    // local_id carries the row id from this register's own table.
    EXPECT_EQ(branchesSent[1].toObject().value(QStringLiteral("local_id")).toInteger(), coded);

    reg.exec(QStringLiteral("INSERT INTO company_info (id, my_company_name) VALUES (1, 'Deneme Kafe')"));
    // The cloud refuses here without giving a message, which yields the standard text. The request
    // has gone out all the same, so its company name can still be read.
    edge.answerAlways(branchJsonAnswer(200, { { QStringLiteral("success"), false } }));
    EXPECT_EQ(await(reg.network().syncBranchNetwork()).message, std::optional<QString>(QStringLiteral("Şube ağı alınamadı.")));
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("company_name")).toString(), QStringLiteral("Deneme Kafe"));
}

// How the rows of an answer land in the branch list.
TEST(BranchNetworkTest, applyingTheNetworkMatchesByCodeThenName)
{
    // Applying needs no cloud, so the register gets no address. The four branches differ in what
    // they can match by: no code, a code in capitals, a name alone, and a code in small letters.
    BranchRegister reg;
    const QString own = await(reg.service().deviceCode());
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    const qint64 kadikoy = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1, QStringLiteral("TARVO-AAAA"));
    const qint64 moda = reg.addBranch(QStringLiteral("Moda"), 0, 2);
    const qint64 lower = reg.addBranch(QStringLiteral("Küçük"), 0, 3, QStringLiteral("tarvo-bbbb"));
    await(reg.service().reloadBranches());
    auto row = [](QString name, QString code) {
        BranchNetworkRow r;
        r.name = std::move(name);
        r.primaryDeviceId = std::move(code);
        return r;
    };
    // Of the seven rows three change a branch, two are skipped and two are added, so the four
    // branches become six.
    const QList<BranchNetworkRow> rows {
        row(QStringLiteral("Kadıköy Yeni"), QStringLiteral("TARVO-AAAA")), // by code: renamed
        row(QStringLiteral("MODA"), QStringLiteral("TARVO-MMMM")), // by name in another case: linked
        row(QStringLiteral(""), QStringLiteral("TARVO-BBBB")), // the stored small letters match upper-cased
        row(QStringLiteral("Uzak"), own), // this register's own code, matching nothing: skipped
        row(QStringLiteral("Boş"), QString()), // no code: skipped
        row(QStringLiteral("Yeni Bir"), QStringLiteral("TARVO-N001")),
        row(QStringLiteral("Yeni İki"), QStringLiteral("tarvo-n002")), // kept as received
    };

    // The cashier's turn comes first with the very same rows the admin applies afterwards. That
    // shows it is the role that stops the change, and not rows with nothing to do.
    reg.signIn(reg.cashierId);
    const QList<QVariantMap> before = reg.rows(QStringLiteral("SELECT * FROM business_branches ORDER BY id"));
    await(reg.service().applyBranchNetwork(rows));
    EXPECT_EQ(reg.rows(QStringLiteral("SELECT * FROM business_branches ORDER BY id")), before) << "a cashier changes nothing";

    reg.signInAdmin();
    await(reg.service().applyBranchNetwork(rows));
    // Reads the table itself, not the service's list. For an id that is not there, value(0) gives
    // an empty map, so the expectations fail without an index out of range.
    auto branch = [&](qint64 id) { return reg.rows(QStringLiteral("SELECT * FROM business_branches WHERE id = ?"), { id }).value(0); };
    EXPECT_EQ(branch(kadikoy).value(QStringLiteral("name")).toString(), QStringLiteral("Kadıköy Yeni"));
    EXPECT_EQ(branch(moda).value(QStringLiteral("name")).toString(), QStringLiteral("MODA"));
    // A match by name also writes the received code, so the next answer can find this branch by
    // code even if its name has changed.
    EXPECT_EQ(branch(moda).value(QStringLiteral("primary_device_id")).toString(), QStringLiteral("TARVO-MMMM"));
    EXPECT_EQ(branch(lower).value(QStringLiteral("name")).toString(), QStringLiteral("Küçük")) << "an empty name keeps the old one";
    // The code received in capitals replaces the stored small letters, though the empty name in
    // the same row changes nothing.
    EXPECT_EQ(branch(lower).value(QStringLiteral("primary_device_id")).toString(), QStringLiteral("TARVO-BBBB"));
    // The row with the register's own code was skipped, so it neither added "Uzak" nor wrote the
    // code to the main branch.
    EXPECT_TRUE(branch(main).value(QStringLiteral("primary_device_id")).isNull());
    // lower was the last branch added by the test, so any higher id comes from applying the rows.
    const QList<QVariantMap> added
        = reg.rows(QStringLiteral("SELECT * FROM business_branches WHERE id > ? ORDER BY id"), { lower });
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added[0].value(QStringLiteral("name")).toString(), QStringLiteral("Yeni Bir"));
    EXPECT_EQ(added[1].value(QStringLiteral("primary_device_id")).toString(), QStringLiteral("tarvo-n002"));
    for (const QVariantMap& r : added) {
        // Both new branches get 4, one past the highest order of 3; the second does not move on to
        // 5. They are also never made the main branch.
        EXPECT_EQ(r.value(QStringLiteral("sort_order")).toInt(), 4);
        EXPECT_EQ(r.value(QStringLiteral("is_main")).toInt(), 0);
    }
    // The service's own list already holds the new branches, with no reload by the test.
    EXPECT_EQ(reg.service().listBranches().size(), 6);
}

// Network rows as the cloud sends them: revenue as a number or a text, backups at 25 h, 27 h, in the
// future and missing.
TEST(BranchNetworkTest, networkRowsReadLeniently)
{
    // The clock is fixed and handed in, so the age of a backup does not depend on when the test
    // runs. The times are written in UTC while now is local, so the reader has to compare moments
    // and not texts: 25 hours ago is 11:00 local time on 9 March.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    auto at = [&](qint64 hoursAgo) { return now.addSecs(-hoursAgo * 3600).toUTC().toString(Qt::ISODate); };
    // A backup 25 hours old counts as online and one 27 hours old does not, so the limit lies
    // between them. at(-2) is two hours ahead and still online. Revenue "12.50" reads as 12.5,
    // while "abc" or no value at all reads as 0.
    const struct {
        QJsonObject object;
        bool online;
        double revenue;
    } cases[] = {
        { { { QStringLiteral("last_backup_at"), at(25) }, { QStringLiteral("today_revenue"), QStringLiteral("12.50") } }, true, 12.5 },
        { { { QStringLiteral("last_backup_at"), at(27) }, { QStringLiteral("today_revenue"), 40 } }, false, 40 },
        { { { QStringLiteral("last_backup_at"), at(-2) }, { QStringLiteral("today_revenue"), QStringLiteral("abc") } }, true, 0 },
        { { { QStringLiteral("last_backup_at"), QString() } }, false, 0 },
    };
    for (const auto& c : cases) {
        const BranchNetworkRow row = branches::readBranchNetworkRow(c.object, now);
        EXPECT_EQ(row.online, c.online) << QJsonDocument(c.object).toJson().toStdString();
        EXPECT_DOUBLE_EQ(row.todayRevenue, c.revenue);
    }
    // local_id comes as the text "4" and must read as the number 4.
    const BranchNetworkRow kept = branches::readBranchNetworkRow({ { QStringLiteral("id"), QStringLiteral("r1") },
        { QStringLiteral("business_id"), QStringLiteral("biz") }, { QStringLiteral("company_name"), QStringLiteral("Kafe") },
        { QStringLiteral("local_id"), QStringLiteral("4") }, { QStringLiteral("has_backup"), true } }, now);
    EXPECT_EQ(kept.id, std::optional<QString>(QStringLiteral("r1")));
    EXPECT_EQ(kept.businessId, std::optional<QString>(QStringLiteral("biz")));
    EXPECT_EQ(kept.companyName, std::optional<QString>(QStringLiteral("Kafe")));
    EXPECT_EQ(kept.localId, std::optional<qint64>(4));
    EXPECT_TRUE(kept.hasBackup);

    EXPECT_EQ(branches::parseBranchNetworkReply("[]", 200, now).message, std::optional<QString>(QStringLiteral("Sunucu yanıtı okunamadı.")));
    // One entry that is not an object fails the whole reply, but a "branches" that is not a list
    // at all is let through with ok true.
    EXPECT_FALSE(branches::parseBranchNetworkReply(R"({"success":true,"branches":[1]})", 200, now).ok);
    EXPECT_TRUE(branches::parseBranchNetworkReply(R"({"success":true,"branches":{}})", 200, now).ok);
}

// A publish raises the version before it asks, and keeps it when the cloud refuses; a pull takes
// the version the head office sent.
TEST(BranchNetworkTest, catalogueVersionsFollowPublishAndPull)
{
    // The stored version starts at 3 so that each step's effect can be told apart: 3 after the
    // cashier, 4 after the refused publish, 5 after the accepted one and 7 after the pull.
    BranchEdge edge;
    BranchRegister reg(edge.baseUrl());
    reg.addProduct(QStringLiteral("Çay"), 10);
    reg.setSetting(QStringLiteral("product_sync_version"), QStringLiteral("3"));

    reg.signIn(reg.cashierId);
    // The edge would accept, so the refusals below can come only from the cashier's role. They
    // must come before the raise and before any request.
    edge.answerAlways(branchJsonAnswer(200, successReply()));
    EXPECT_EQ(await(reg.network().pushCentralCatalog()).message, std::optional<QString>(QStringLiteral("Bu işlem için yetkiniz yok.")));
    EXPECT_EQ(await(reg.network().pullCentralCatalog()).message, std::optional<QString>(QStringLiteral("Bu işlem için yetkiniz yok.")));
    EXPECT_TRUE(edge.seen.empty());
    EXPECT_EQ(reg.setting(QStringLiteral("product_sync_version")).toString(), QStringLiteral("3"));

    reg.signInAdmin();
    edge.answerAlways(branchJsonAnswer(500, { { QStringLiteral("success"), false } }));
    const branches::CatalogSyncResult refused = await(reg.network().pushCentralCatalog());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, std::optional<QString>(QStringLiteral("Katalog gönderilemedi.")));
    // The raised number stays used after a refusal, so the next publish goes out as 5 and version
    // 4 is not given to two different catalogues.
    EXPECT_EQ(reg.setting(QStringLiteral("product_sync_version")).toString(), QStringLiteral("4"));

    edge.answerAlways(branchJsonAnswer(200, successReply()));
    const branches::CatalogSyncResult pushed = await(reg.network().pushCentralCatalog());
    EXPECT_TRUE(pushed.ok);
    EXPECT_EQ(pushed.version, 5);
    const QJsonObject sent = edge.lastBody();
    EXPECT_EQ(sent.value(QStringLiteral("action")).toString(), QStringLiteral("push_catalog"));
    // The version is sent twice, beside the catalogue and inside it, and both have to agree.
    EXPECT_EQ(sent.value(QStringLiteral("product_sync_version")).toInt(), 5);
    const QJsonObject package = sent.value(QStringLiteral("catalog")).toObject();
    EXPECT_EQ(package.value(QStringLiteral("product_sync_version")).toInt(), 5);
    EXPECT_EQ(package.value(QStringLiteral("products")).toArray().first().toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("Çay"));
    // The test filled only products, yet each of these tables must be in the package as an array,
    // even if an empty one.
    for (const char* table : { "product_categories", "modifier_groups", "product_variants", "modifier_options",
             "product_modifier_groups", "branch_product_prices" })
        EXPECT_TRUE(package.value(QLatin1String(table)).isArray()) << table;

    // A reply without a catalogue writes nothing.
    edge.answerAlways(branchJsonAnswer(200, successReply({ { QStringLiteral("product_sync_version"), 9 } })));
    const branches::CatalogSyncResult current = await(reg.network().pullCentralCatalog());
    EXPECT_TRUE(current.ok);
    EXPECT_EQ(current.message, std::optional<QString>(QStringLiteral("Güncel katalog.")));
    // The result reports the cloud's version 9, while the stored one stays at 5 because no
    // catalogue came with it.
    EXPECT_EQ(current.version, 9);
    // The pull tells the cloud which version the register holds.
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("product_sync_version")).toInt(), 5);
    EXPECT_TRUE(reg.catalogImport->imported.isEmpty());
    EXPECT_EQ(reg.setting(QStringLiteral("product_sync_version")).toString(), QStringLiteral("5"));

    // This time the version comes as the text "7", where the reply before had a number; both must
    // read.
    const QJsonObject catalog { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } } } } };
    edge.answerAlways(branchJsonAnswer(200,
        successReply({ { QStringLiteral("product_sync_version"), QStringLiteral("7") }, { QStringLiteral("catalog"), catalog } })));
    // The version may be stored only after the import has succeeded. Stored earlier, it would make
    // the register report a catalogue it never took in.
    reg.catalogImport->accept = false;
    EXPECT_FALSE(await(reg.network().pullCentralCatalog()).ok);
    EXPECT_EQ(reg.setting(QStringLiteral("product_sync_version")).toString(), QStringLiteral("5")) << "a failed import keeps the version";
    reg.catalogImport->accept = true;
    const branches::CatalogSyncResult pulled = await(reg.network().pullCentralCatalog());
    EXPECT_TRUE(pulled.ok);
    EXPECT_EQ(pulled.version, 7);
    EXPECT_EQ(pulled.message, std::optional<QString>(QStringLiteral("Katalog güncellendi (v7).")));
    EXPECT_EQ(reg.setting(QStringLiteral("product_sync_version")).toString(), QStringLiteral("7"));
    // The recorder counts the refused import as well as the accepted one, hence two.
    ASSERT_EQ(reg.catalogImport->imported.size(), 2);
    EXPECT_EQ(reg.catalogImport->imported.last(), catalog);

    // The start-up pull runs as the system.
    reg.context->staffSession().clearStaffSession();
    // The edge still gives the version 7 catalogue and the importer still accepts, so the lack of
    // a signed-in user is the only difference from the pull before.
    EXPECT_TRUE(await(reg.network().pullCentralCatalogAtStartup()).ok);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A head office and a branch register, each with its own database, over the stand-in: the branch is
// linked with its link code, the head office publishes its catalogue and the branch takes it into its
// own tables.
class CentralCatalogueRoundTrip : public ::testing::TestWithParam<CloudStandIn::Storage> {
};

// Runs the whole path once for each storage. The order matters: both registers are known to the
// server, then linked, and only then does the office publish and the branch pull. Three publishes
// follow one another, and each checks another rule of what a pull may overwrite.
TEST_P(CentralCatalogueRoundTrip, ABranchRegisterTakesThePublishedCatalogueIntoItsTables)
{
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    // Both registers run on one computer, so each is given its own machine id to get a device code
    // of its own.
    BranchRegister office(standIn.baseUrl(), standIn.anonKey(), { .machineId = QStringLiteral("office-machine") });
    // Import recording is off for the branch, so a pull writes to its real tables, which the
    // checks below read. The office only publishes and keeps the default.
    BranchRegister branch(standIn.baseUrl(), standIn.anonKey(),
        { .machineId = QStringLiteral("branch-machine"), .recordCatalogImport = false });
    const QString officeCode = await(office.service().deviceCode());
    const QString branchCode = await(branch.service().deviceCode());
    ASSERT_NE(officeCode, branchCode);
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addBusiness(QStringLiteral("biz-hq"), QStringLiteral("Merkez"), {}, officeCode);
        s.addBusiness(QStringLiteral("biz-moda"), QStringLiteral("Moda"), {}, branchCode);
    });

    // The branch makes the code and the office enters it, together with the branch's device code.
    const branches::LinkCodeResult code = await(branch.network().generateLinkCode());
    // A success may come without a code, so both are checked before the code is dereferenced
    // below.
    ASSERT_TRUE(code.ok && code.linkCode) << code.message.value_or(QString()).toStdString();
    office.signInAdmin();
    // Small letters and a trailing space stand for careless typing; the link must work all the
    // same.
    const branches::RegisterLinkCheck linked = await(office.network().verifyRegisterLink(*code.linkCode, branchCode.toLower() + QLatin1Char(' ')));
    ASSERT_TRUE(linked.ok) << linked.message.value_or(QString()).toStdString();

    // The id is fixed at 4 so the same category can be looked up on the branch.
    office.exec(QStringLiteral("INSERT INTO product_categories (id, slug, name) VALUES (4, 'icecek', 'İçecek')"));
    office.addProduct(QStringLiteral("Çay"), 50);
    office.addProduct(QStringLiteral("Simit"), 20);
    const branches::CatalogSyncResult published = await(office.network().pushCentralCatalog());
    ASSERT_TRUE(published.ok) << published.message.value_or(QString()).toStdString();
    // The office had no stored version, so its first publish is number 1.
    EXPECT_EQ(published.version, 1);

    // A product known only to the branch, there to show that the pull replaces the product list:
    // it is gone from the names below.
    branch.addProduct(QStringLiteral("Yerel ürün"), 5);
    branch.signInAdmin();
    const branches::CatalogSyncResult pulled = await(branch.network().pullCentralCatalog());
    ASSERT_TRUE(pulled.ok) << pulled.message.value_or(QString()).toStdString();
    EXPECT_EQ(pulled.message, std::optional<QString>(QStringLiteral("Katalog güncellendi (v1).")));
    QStringList names;
    for (const QVariantMap& row : branch.rows(QStringLiteral("SELECT name FROM products ORDER BY id")))
        names.append(row.value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList { QStringLiteral("Çay"), QStringLiteral("Simit") }));
    EXPECT_EQ(branch.scalar(QStringLiteral("SELECT name FROM product_categories WHERE id = 4")).toString(), QStringLiteral("İçecek"));
    EXPECT_EQ(branch.setting(QStringLiteral("product_sync_version")).toString(), QStringLiteral("1"));
    // The branch now holds version 1, the same as the cloud, so a second pull brings no catalogue.
    EXPECT_EQ(await(branch.network().pullCentralCatalog()).message, std::optional<QString>(QStringLiteral("Güncel katalog.")));
    // The head office's counts are not the branch's: products new to the branch start at 0, even
    // where the id was that of a local product of the branch before.
    const auto branchStock = [&](const QString& name) {
        return branch.scalar(QStringLiteral("SELECT stock FROM products WHERE name = ?"), { name }).toLongLong();
    };
    EXPECT_EQ(branchStock(QStringLiteral("Çay")), 0);
    EXPECT_EQ(branchStock(QStringLiteral("Simit")), 0);

    // The branch's own count stays through a later push, a weighed one with its decimals; a product
    // added meanwhile starts at 0.
    branch.exec(QStringLiteral("UPDATE products SET stock = 7 WHERE name = 'Çay'"));
    branch.exec(QStringLiteral("UPDATE products SET stock = 2.375, unit_type = 'Kg' WHERE name = 'Simit'"));
    // The office changes both stock and price of one product. The price 12 must reach the branch
    // and the stock 999 must not, so Çay ends with 7 at the new price.
    office.exec(QStringLiteral("UPDATE products SET stock = 999, price = 12 WHERE name = 'Çay'"));
    office.addProduct(QStringLiteral("Poğaça"), 30);
    ASSERT_TRUE(await(office.network().pushCentralCatalog()).ok);
    ASSERT_TRUE(await(branch.network().pullCentralCatalog()).ok);
    EXPECT_EQ(branchStock(QStringLiteral("Çay")), 7);
    EXPECT_DOUBLE_EQ(branch.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'Simit'")).toDouble(), 2.375);
    EXPECT_DOUBLE_EQ(branch.scalar(QStringLiteral("SELECT price FROM products WHERE name = 'Çay'")).toDouble(), 12);
    EXPECT_EQ(branchStock(QStringLiteral("Poğaça")), 0);

    // A package without products leaves the branch's products alone while the other tables follow.
    office.exec(QStringLiteral("DELETE FROM products"));
    // The renamed category proves that this package was really taken in. Without it, the unchanged
    // products could just as well mean that the pull did nothing.
    office.exec(QStringLiteral("UPDATE product_categories SET name = 'Sıcak İçecek' WHERE id = 4"));
    ASSERT_TRUE(await(office.network().pushCentralCatalog()).ok);
    ASSERT_TRUE(await(branch.network().pullCentralCatalog()).ok);
    // Çay, Simit and Poğaça are still there; an empty product list is not read as an order to
    // delete.
    EXPECT_EQ(branch.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 3);
    EXPECT_EQ(branchStock(QStringLiteral("Çay")), 7);
    EXPECT_EQ(branch.scalar(QStringLiteral("SELECT name FROM product_categories WHERE id = 4")).toString(), QStringLiteral("Sıcak İçecek"));
}

INSTANTIATE_TEST_SUITE_P(Storages, CentralCatalogueRoundTrip,
    ::testing::Values(CloudStandIn::Storage::Sqlite, CloudStandIn::Storage::Postgres),
    [](const ::testing::TestParamInfo<CloudStandIn::Storage>& info) {
        // Names each run after its storage instead of by number. GoogleTest accepts only letters,
        // digits and underscores here.
        return std::string(info.param == CloudStandIn::Storage::Sqlite ? "Sqlite" : "Postgres");
    });

} // namespace
} // namespace tarvo::test
