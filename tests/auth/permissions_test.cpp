/*
 * Checks how staff rights are read from a user record, and how the signed-in session and the
 * shop's operation mode bear on them. A record is a plain map whose permissions may be JSON text,
 * a map in memory, some other value or absent. Free functions judge a record by itself, while
 * PermissionChecks is also given a session function and a source for the mode. Tables of cases
 * drive the first and third tests, and the last test covers the JSON decoder by itself.
 */
#include "auth/permission_catalogue.h"
#include "auth/permissions.h"

#include <gtest/gtest.h>

using namespace tarvo;
using auth::PermissionChecks;
using core::BusinessOperationMode;

namespace {

// Operation mode source whose value a test can change through the public field. PermissionChecks
// reads it again at later calls, so an object of this type has to outlive the checks built on it.
class FixedMode final : public core::OperationModeSource {
public:
    explicit FixedMode(BusinessOperationMode mode)
        : mode(mode)
    {
    }
    BusinessOperationMode operationMode() const override { return mode; }
    BusinessOperationMode mode;
};

// An invalid QVariant leaves its key out of the record, which differs from storing empty text:
// text("") makes a valid QVariant, so the key is there with nothing in it. personalInfo is left
// out by default.
QVariantMap userRecord(const QString& role, const QVariant& permissions, const QVariant& personalInfo = {})
{
    QVariantMap record { { "id", 7 }, { "role", role }, { "username", "ayse" } };
    if (permissions.isValid())
        record.insert(QStringLiteral("permissions"), permissions);
    if (personalInfo.isValid())
        record.insert(QStringLiteral("personal_info"), personalInfo);
    return record;
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// A session that recognises exactly one record, as the digest-based session does.
auth::StaffSessionCheck signedIn(const QVariantMap& atSignIn)
{
    // The lambda keeps its own copy of the record, so later edits to the caller's map do not
    // change who is signed in. Whole maps are compared, so a change to any one value makes the
    // session refuse.
    return [atSignIn](const QVariantMap& record) { return record == atSignIn; };
}

struct RightCase {
    const char* name;
    const char* role;
    QVariant permissions; // invalid: no such key in the record
    const char* module;
    const char* key;
    bool granted;
};

const QVariant kSatisTrue = text(R"({"satis":{"satis_yapabilir":true,"iade_yapabilir":false}})");

// The role must be exactly ADMIN: in lower case or after a blank it does not count as the
// administrator, and the empty map then grants nothing. For other roles just a JSON true under the
// right module and key counts: 1, "true", null, a list or a module that is itself true all refuse.
// The broken text opens two braces and closes one, so even the true inside it is lost.
const RightCase kRightCases[] = {
    { "admin with empty map", "ADMIN", text("{}"), "satis", "satis_yapabilir", true },
    { "admin outside the catalogue", "ADMIN", text("{}"), "musteriler", "musteri_silebilir", true },
    { "admin without permissions at all", "ADMIN", QVariant(), "hesap", "yonetici_yetkisi", true },
    { "lower-case admin", "admin", text("{}"), "satis", "satis_yapabilir", false },
    { "admin after a blank", " ADMIN", text("{}"), "satis", "satis_yapabilir", false },
    { "json true", "USER", kSatisTrue, "satis", "satis_yapabilir", true },
    { "json false", "USER", kSatisTrue, "satis", "iade_yapabilir", false },
    { "missing key", "USER", kSatisTrue, "satis", "veresiye_satabilir", false },
    { "missing module", "USER", kSatisTrue, "urunler", "liste_gorebilir", false },
    { "number one", "USER", text(R"({"satis":{"satis_yapabilir":1}})"), "satis", "satis_yapabilir", false },
    { "text true", "USER", text(R"({"satis":{"satis_yapabilir":"true"}})"), "satis", "satis_yapabilir", false },
    { "json null", "USER", text(R"({"satis":{"satis_yapabilir":null}})"), "satis", "satis_yapabilir", false },
    { "module as boolean", "USER", text(R"({"satis":true})"), "satis", "satis_yapabilir", false },
    { "module as list", "USER", text(R"({"satis":["satis_yapabilir"]})"), "satis", "satis_yapabilir", false },
    { "broken text", "USER", text(R"({"satis":{"satis_yapabilir":true})"), "satis", "satis_yapabilir", false },
    { "empty text", "USER", text(""), "satis", "satis_yapabilir", false },
    { "text null", "USER", text("null"), "satis", "satis_yapabilir", false },
    { "empty list", "USER", text("[]"), "satis", "satis_yapabilir", false },
    { "list around the map", "USER", text(R"([{"satis":{"satis_yapabilir":true}}])"), "satis", "satis_yapabilir",
        false },
    { "a number", "USER", QVariant(5), "satis", "satis_yapabilir", false },
    { "map in memory", "USER",
        QVariantMap { { "satis", QVariantMap { { "satis_yapabilir", true }, { "iade_yapabilir", 1 } } } }, "satis",
        "satis_yapabilir", true },
    { "map in memory, number one", "USER",
        QVariantMap { { "satis", QVariantMap { { "satis_yapabilir", true }, { "iade_yapabilir", 1 } } } }, "satis",
        "iade_yapabilir", false },
    { "template from the catalogue", "USER", auth::fullAccessPermissions().toCompactJsonText(), "muhasebe",
        "finansal_ozet_gorebilir", true },
    { "branch manager: catalogue key", "BRANCH_MANAGER", auth::branchManagerTemplate().toCompactJsonText(), "urunler",
        "liste_gorebilir", false },
    { "branch manager: its own key", "BRANCH_MANAGER", auth::branchManagerTemplate().toCompactJsonText(), "urunler",
        "urun_gorebilir", true },
};

} // namespace

// Every family answers a right the same way for the signed-in record; only the session differs.
TEST(Permissions, OnlyJsonTrueOrTheAdminRoleGrants)
{
    const FixedMode mode(BusinessOperationMode::retail);
    for (const RightCase& c : kRightCases) {
        SCOPED_TRACE(c.name);
        const QVariantMap record = userRecord(text(c.role), c.permissions);
        const QString module = text(c.module);
        const QString key = text(c.key);
        EXPECT_EQ(auth::userHasPermission(record, module, key), c.granted);
        EXPECT_EQ(auth::permissionSetAllows(auth::buildPermissionSet(record), module, key), c.granted);
        // The session is made from the very record being asked about, so it agrees and the answer
        // rests on the right alone.
        const PermissionChecks checks(signedIn(record), mode);
        EXPECT_EQ(checks.hasPermission(record, module, key), c.granted);
    }
}

TEST(Permissions, SessionBoundChecksNeedTheRecordAsItWasAtSignIn)
{
    const FixedMode mode(BusinessOperationMode::restaurant);
    const QVariantMap atSignIn = userRecord(QStringLiteral("USER"), kSatisTrue);
    const PermissionChecks checks(signedIn(atSignIn), mode);
    EXPECT_TRUE(checks.hasAnyModulePermission(atSignIn, QStringLiteral("satis")));
    // A module holding only false, 1 or "true" has no right.
    const QVariantMap weak = userRecord(
        QStringLiteral("USER"), text(R"({"satis":{"a":false,"b":1,"c":"true"}})"));
    // The checks are built on the weak record itself; with the outer ones the session would refuse
    // first and the test would say nothing about the values.
    EXPECT_FALSE(PermissionChecks(signedIn(weak), mode).hasAnyModulePermission(weak, QStringLiteral("satis")));

    // The row read anew after its rights were edited is no longer the signed-in record.
    QVariantMap edited = atSignIn;
    // Replaces the stored text under the same key. The session still holds the old one, so the
    // maps differ from here on, and atSignIn stays as it was.
    edited.insert(QStringLiteral("permissions"), text(R"({"urunler":{"liste_gorebilir":true}})"));
    EXPECT_FALSE(checks.hasPermission(edited, QStringLiteral("urunler"), QStringLiteral("liste_gorebilir")));
    EXPECT_FALSE(checks.hasAnyModulePermission(edited, QStringLiteral("urunler")));
    // These functions know nothing of a session, so the new right counts at once.
    EXPECT_TRUE(auth::userHasPermission(edited, QStringLiteral("urunler"), QStringLiteral("liste_gorebilir")));
    EXPECT_TRUE(auth::permissionSetAllows(
        auth::buildPermissionSet(edited), QStringLiteral("urunler"), QStringLiteral("liste_gorebilir")));

    // Nobody signed in: administrators fail too, except where the admin test comes first.
    const QVariantMap admin = userRecord(QStringLiteral("ADMIN"), text("{}"));
    const PermissionChecks signedOut({}, mode);
    EXPECT_FALSE(signedOut.hasPermission(admin, QStringLiteral("satis"), QStringLiteral("satis_yapabilir")));
    EXPECT_FALSE(signedOut.hasAnyModulePermission(admin, QStringLiteral("satis")));
    EXPECT_TRUE(signedOut.canSeeOwnerDashboard(admin));
    EXPECT_TRUE(signedOut.canUseWaiterModule(admin));
    EXPECT_FALSE(signedOut.isWaiterOnlyUser(admin));
    // This user holds no right, so the title alone decides. It is found despite the outer blanks,
    // the capitals and the word before it, and no session is needed.
    const QVariantMap waiterByTitle
        = userRecord(QStringLiteral("USER"), text("{}"), text(R"({"position":"  Baş GARSON "})"));
    EXPECT_TRUE(signedOut.isWaiterOnlyUser(waiterByTitle));
}

TEST(Permissions, RestaurantChecksFollowTheOperationMode)
{
    struct Case {
        const char* name;
        BusinessOperationMode mode;
        const char* permissions;
        const char* personalInfo;
        bool approve;
        bool waiterModule;
        bool ownerDashboard;
        bool waiterOnly;
    };
    // Approval needs restaurant mode: the same right fails in retail and in mixed. The waiter
    // module right also brings approval there, but in retail it gives nothing and does not even
    // mark a waiter. The approval and table order rights mark a waiter in retail too, and a right
    // to the owner's panel takes that mark away. The title in the broken profile lacks its closing
    // brace and is not read.
    const Case cases[] = {
        { "approve only, retail", BusinessOperationMode::retail, R"({"restoran":{"siparis_onaylayabilir":true}})",
            "{}", false, false, false, true },
        { "approve only, restaurant", BusinessOperationMode::restaurant,
            R"({"restoran":{"siparis_onaylayabilir":true}})", "{}", true, false, false, true },
        { "approve only, mixed", BusinessOperationMode::mixed, R"({"restoran":{"siparis_onaylayabilir":true}})", "{}",
            false, false, false, true },
        { "waiter module, restaurant", BusinessOperationMode::restaurant,
            R"({"restoran":{"garson_modulu_gorebilir":true}})", "{}", true, true, false, true },
        { "waiter module, retail", BusinessOperationMode::retail, R"({"restoran":{"garson_modulu_gorebilir":true}})",
            "{}", false, false, false, false },
        { "owner and waiter", BusinessOperationMode::restaurant,
            R"({"restoran":{"garson_modulu_gorebilir":true},"mobil":{"patron_paneli_gorebilir":true}})", "{}", true,
            true, true, false },
        { "dashboard only", BusinessOperationMode::retail, R"({"raporlar":{"dashboard_gorebilir":true}})", "{}",
            false, false, true, false },
        { "table orders only", BusinessOperationMode::retail, R"({"restoran":{"masa_siparis_ekleyebilir":true}})",
            "{}", false, false, false, true },
        { "title only", BusinessOperationMode::retail, "{}", R"({"position":"Garson"})", false, false, false, true },
        { "title in a broken profile", BusinessOperationMode::retail, "{}", R"({"position":"Garson")", false, false,
            false, false },
        { "cashier title", BusinessOperationMode::restaurant, "{}", R"({"position":"Kasiyer"})", false, false, false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedMode mode(c.mode);
        const QVariantMap record = userRecord(QStringLiteral("USER"), text(c.permissions), text(c.personalInfo));
        const PermissionChecks checks(signedIn(record), mode);
        EXPECT_EQ(checks.canApproveRestaurantOrders(record), c.approve);
        EXPECT_EQ(checks.canUseWaiterModule(record), c.waiterModule);
        EXPECT_EQ(checks.canSeeOwnerDashboard(record), c.ownerDashboard);
        EXPECT_EQ(checks.isWaiterOnlyUser(record), c.waiterOnly);
    }

    // The mode is read at each call.
    FixedMode mode(BusinessOperationMode::restaurant);
    const QVariantMap record
        = userRecord(QStringLiteral("USER"), text(R"({"restoran":{"siparis_onaylayabilir":true}})"));
    // The checks keep hold of the mode object rather than its value, so it is declared before them
    // and changed through its field below.
    const PermissionChecks checks(signedIn(record), mode);
    EXPECT_TRUE(checks.canApproveRestaurantOrders(record));
    mode.mode = BusinessOperationMode::retail;
    EXPECT_FALSE(checks.canApproveRestaurantOrders(record));
}

TEST(Permissions, DecodeJsonReadsOneValueOrRaises)
{
    // JSON null is a proper value and gives a null QVariant; it must not raise as broken text
    // does.
    EXPECT_TRUE(auth::decodeJson(QStringLiteral("null")).isNull());
    EXPECT_EQ(auth::decodeJson(QStringLiteral(" 12 ")).toLongLong(), 12);
    EXPECT_EQ(auth::decodeJson(QStringLiteral("\"Şube\"")).toString(), text("Şube"));
    EXPECT_EQ(auth::decodeJson(QStringLiteral("true")).metaType().id(), QMetaType::Bool);
    EXPECT_EQ(auth::decodeJson(QStringLiteral(R"({"a":[1,2]})")).toMap().value("a").toList().size(), 2);
    // A decoder that wrapped its input in brackets would take "1,2" as the list [1,2], so more
    // than one value must be refused here, as must leftovers after a complete value, such as the x
    // in "[1]x".
    for (const char* broken : { "", "   ", "1,2", "[1]x", "{", "tru", "1][", "{\"a\":1}}" }) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(auth::decodeJson(text(broken)), auth::JsonFormatError);
        // The map reader turns the same failure into an empty map instead of an exception.
        EXPECT_TRUE(auth::decodeJsonMap(text(broken)).isEmpty());
    }
}
