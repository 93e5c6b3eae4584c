/*
 * Holds the phone menu as one fixed table and decides per user which entries show and whether the
 * sale entry is usable. Visibility comes from the user record and the callbacks in
 * MobileMenuRules, while the lock comes from the device's pairing alone, so an entry can be
 * visible and still locked. Rules that were not supplied deny. Nothing is cached besides the
 * table, so a changed right or pairing takes effect at the next call.
 */
#include "mobile/mobile_menu.h"

#include "auth/right_keys.h"
#include "reports/branch_scope.h"

namespace tarvo::mobile {

using core::AppSection;

const QList<MobileMenuItem>& mobileMenuItems()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order on screen, since visibleMenuItems only drops entries.
    // Keys must stay unique because mobileMenuItem returns the first match, and "branches" and
    // "sale" are also compared by text in the rules below.
    static const QList<MobileMenuItem> items {
        { QStringLiteral("sale"), QStringLiteral("Satış Yap"), QStringLiteral("point_of_sale"), AppSection::pos },
        { QStringLiteral("products"), QStringLiteral("Ürünler"), QStringLiteral("inventory"), AppSection::products },
        { QStringLiteral("product_form"), QStringLiteral("Ürün Ekle / Güncelle"), QStringLiteral("add"), AppSection::products },
        { QStringLiteral("customers"), QStringLiteral("Müşteriler"), QStringLiteral("person"), AppSection::customers },
        { QStringLiteral("companies"), QStringLiteral("Firmalar"), QStringLiteral("apartment"), AppSection::company },
        { QStringLiteral("purchases"), QStringLiteral("Alış Faturaları"), QStringLiteral("receipt"), AppSection::purchases },
        { QStringLiteral("restaurant"), QStringLiteral("Restoran"), QStringLiteral("restaurant_menu"), AppSection::restaurant },
        { QStringLiteral("sales_report"), QStringLiteral("Satış Raporu"), QStringLiteral("insights"), AppSection::reports },
        { QStringLiteral("cash_report"), QStringLiteral("Kasa Raporu"), QStringLiteral("wallet"), AppSection::reports },
        { QStringLiteral("shift"), QStringLiteral("Vardiya"), QStringLiteral("history"), AppSection::reports },
        { QStringLiteral("stock_report"), QStringLiteral("Stok Raporu"), QStringLiteral("inventory"), AppSection::reports },
        { QStringLiteral("product_report"), QStringLiteral("Ürünsel Rapor"), QStringLiteral("trending_up"), AppSection::reports },
        { QStringLiteral("group_report"), QStringLiteral("Grupsal Rapor"), QStringLiteral("category"), AppSection::reports },
        { QStringLiteral("supplier_movements"), QStringLiteral("Firma Hareketleri"), QStringLiteral("history"), AppSection::company },
        { QStringLiteral("stock_count"), QStringLiteral("Stok Sayımı"), QStringLiteral("barcode"), AppSection::products },
        { QStringLiteral("income"), QStringLiteral("Gelirler"), QStringLiteral("trending_up"), AppSection::accounting },
        { QStringLiteral("expense"), QStringLiteral("Giderler"), QStringLiteral("trending_down"), AppSection::accounting },
        { QStringLiteral("staff"), QStringLiteral("Personeller"), QStringLiteral("engineering"), AppSection::staff },
        { QStringLiteral("product_groups"), QStringLiteral("Ürün Grupları"), QStringLiteral("category"), AppSection::products },
        { QStringLiteral("branches"), QStringLiteral("Şubeler"), QStringLiteral("storefront"), AppSection::settings },
        { QStringLiteral("fx_rates"), QStringLiteral("Döviz Kurları"), QStringLiteral("payments"), std::nullopt },
        { QStringLiteral("profile"), QStringLiteral("Profil"), QStringLiteral("settings"), AppSection::settings },
    };
    return items;
}

std::optional<MobileMenuItem> mobileMenuItem(const QString& key)
{
    for (const MobileMenuItem& item : mobileMenuItems()) {
        if (item.key == key)
            return item;
    }
    return std::nullopt;
}

bool branchesAccess(const MobileMenuRules& rules, const QVariantMap& user)
{
    // The session is checked first and a missing check counts as an invalid session, so even an
    // administrator gets false here without one.
    if (!rules.isStaffSessionValidFor || !rules.isStaffSessionValidFor(user))
        return false;
    return reports::isBranchManager(user) || auth::isAdmin(user) || (rules.checks && rules.checks->canSeeOwnerDashboard(user));
}

bool isMenuItemVisible(const MobileMenuRules& rules, const QVariantMap& user, const MobileMenuItem& item)
{
    // This entry does not ask canOpenSection although it carries the settings section.
    // Administrators and owners pass before any session check, so the call to branchesAccess only
    // adds branch managers, whose staff session must be valid.
    if (item.key == QLatin1String("branches")) {
        if (auth::isAdmin(user) || (rules.checks && rules.checks->canSeeOwnerDashboard(user)))
            return true;
        return branchesAccess(rules, user);
    }
    // Must come before the dereference of the section below. In the table this applies to
    // "fx_rates".
    if (!item.section)
        return auth::isAdmin(user);
    // Without a canOpenSection callback an entry that has a section stays hidden.
    return rules.canOpenSection && rules.canOpenSection(user, *item.section);
}

QList<MobileMenuItem> visibleMenuItems(const MobileMenuRules& rules, const QVariantMap& user)
{
    QList<MobileMenuItem> shown;
    for (const MobileMenuItem& item : mobileMenuItems()) {
        if (isMenuItemVisible(rules, user, item))
            shown.append(item);
    }
    return shown;
}

bool isMenuItemLocked(const SalePairing& pairing, const MobileMenuItem& item)
{
    return item.key == QLatin1String("sale") && !(pairing.paired && pairing.mobileRole);
}

QString mobileSaleAccessMessage(const SalePairing& pairing)
{
    // Pairing is reported before the role, because the role matters only once the device is
    // paired: with neither set, the user is told to pair first. The text is empty in exactly the
    // case where isMenuItemLocked leaves the sale open.
    if (!pairing.paired)
        return QStringLiteral("Mobil satış için önce işletmeye bağlanın. Profil → Veri Akışı.");
    if (!pairing.mobileRole)
        return QStringLiteral("Bu cihaz mobil rolüyle kayıtlı değil. Kasa cihazları mobil satış yapamaz.");
    return {};
}

bool canUseMobileSale(const auth::PermissionChecks& checks, const QVariantMap& user)
{
    // One of the three is enough, so a user with the ordinary sales right needs no separate phone
    // right.
    return auth::isAdmin(user) || checks.hasPermission(user, auth::kMobileModule, auth::kPhoneSellRight)
        || checks.hasPermission(user, auth::kSalesModule, auth::kSellRight);
}

} // namespace tarvo::mobile
