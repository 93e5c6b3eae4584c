/*
 * Lays out the permission table and works out what a role's cell shows in each row.
 * buildPermissionTableRows writes a target and a key into a row, and permissionTableCell reads
 * them back to choose between sectionAccessCell, scopeCell and permissionCell, so a change to this
 * encoding must be made on both sides. Rights come from the shared role templates, which are only
 * read here, while scope cells depend on the role alone. No user record takes part.
 */
#include "auth/permission_table.h"

#include "auth/right_keys.h"

namespace tarvo::auth {

using core::AppSection;
using core::OrderedJson;

namespace {

const QString kSectionPrefix = QStringLiteral("_section_");
const QString kScope = QStringLiteral("_scope");

// Keeps what follows the first dot: a name of the form "X.pos" gives "pos", and a name without a
// dot would give an empty string.
QString valueName(AppSection section) { return core::sectionName(section).section(QLatin1Char('.'), 1); }

// A missing module, a module that is not an object, a missing key and a value that is not a
// boolean all count as not held.
bool templateHolds(const OrderedJson& permissions, const QString& module, const QString& key)
{
    const OrderedJson* rights = permissions.find(module);
    if (!rights || !rights->isObject())
        return false;
    const OrderedJson* value = rights->find(key);
    return value && value->isBool() && value->toBool();
}

// Any right of the module is on, the negative right and keys of the template's own included.
bool anyRightOn(const OrderedJson& permissions, const QString& module)
{
    const OrderedJson* rights = permissions.find(module);
    if (!rights || !rights->isObject())
        return false;
    for (const OrderedJson::Member& member : rights->members()) {
        if (member.value.isBool() && member.value.toBool())
            return true;
    }
    return false;
}

PermissionCellState cellOf(bool on) { return on ? PermissionCellState::yes : PermissionCellState::no; }

} // namespace

QString sectionAccessLabel(AppSection section)
{
    // Without a default branch, a compiler with switch warnings on can point out a section added
    // to the enum but not here; at run time it would get an empty label.
    switch (section) {
    case AppSection::dashboard: return QStringLiteral("Dashboard");
    case AppSection::reports: return QStringLiteral("Raporlar");
    case AppSection::pos: return QStringLiteral("Satış (POS)");
    case AppSection::restaurant: return QStringLiteral("Restoran / Masa");
    case AppSection::products: return QStringLiteral("Ürünler");
    case AppSection::customers: return QStringLiteral("Müşteriler");
    case AppSection::cari: return QStringLiteral("Cari hesaplar");
    case AppSection::company: return QStringLiteral("Firmalar");
    case AppSection::purchases: return QStringLiteral("Alış faturaları");
    case AppSection::accounting: return QStringLiteral("Muhasebe");
    case AppSection::eInvoice: return QStringLiteral("E-Fatura");
    case AppSection::staff: return QStringLiteral("Personel yönetimi");
    case AppSection::remoteSupport: return QStringLiteral("Uzaktan destek (satıcı)");
    case AppSection::settings: return QStringLiteral("Ayarlar");
    }
    return {};
}

QList<PermissionTableRow> buildPermissionTableRows()
{
    const QString menuGroup = QStringLiteral("Menü erişimi");
    QList<PermissionTableRow> rows;
    // Headers carry no target, which is what makes permissionTableCell answer na for them.
    rows.append({ menuGroup, QStringLiteral("Sol menüde bölüm görünür"), std::nullopt, std::nullopt, true });
    for (AppSection section : core::allSections())
        rows.append({ menuGroup, sectionAccessLabel(section), kSectionPrefix + valueName(section), std::nullopt, true });
    for (const PermissionModule& module : permissionCatalogue()) {
        if (module.rights.isEmpty())
            continue;
        rows.append({ module.tableLabel, QStringLiteral("—"), std::nullopt, std::nullopt, true });
        for (const PermissionRight& right : module.rights)
            rows.append({ module.tableLabel, right.tableLabel, module.key, right.key, false });
    }
    const QString special = QStringLiteral("Özel");
    rows.append({ special, QStringLiteral("Tüm şubeleri görür / değiştirir"), kScope, QStringLiteral("all_branches"), false });
    rows.append(
        { special, QStringLiteral("Franchise / şube ağı paneli (mobil)"), kScope, QStringLiteral("franchise_panel"), false });
    return rows;
}

PermissionCellState permissionTableCell(PermissionMatrixRole role, const PermissionTableRow& row)
{
    // Headers set sectionFlag too, so the target must be tested as well. For "_section_pos" the
    // nine characters of the prefix are cut and "pos" is compared with the name of each section.
    if (row.sectionFlag && row.target && row.target->startsWith(kSectionPrefix)) {
        const QString name = row.target->mid(kSectionPrefix.size());
        for (AppSection section : core::allSections()) {
            if (valueName(section) == name)
                return sectionAccessCell(role, section);
        }
        return PermissionCellState::na;
    }
    // Must come before the next test, because scope rows also have a target and a key and "_scope"
    // would be taken for a module. An empty target never equals kScope.
    if (row.target == kScope)
        return scopeCell(role, row.key.value_or(QString()));
    if (row.target && row.key)
        return permissionCell(role, *row.target, *row.key);
    return PermissionCellState::na;
}

PermissionCellState permissionCell(PermissionMatrixRole role, const QString& module, const QString& key)
{
    const OrderedJson& permissions = permissionCatalog(role);
    // An administrator gets yes even for a module or key the catalogue lacks; only the two keys
    // tested here are treated differently.
    if (role == PermissionMatrixRole::admin) {
        if (key == QLatin1String("pasif"))
            return PermissionCellState::no;
        // The negative right is turned round for the administrator: false in the template shows as
        // yes.
        if (key == kNoTablePaymentRight)
            return cellOf(!templateHolds(permissions, module, key));
        return PermissionCellState::yes;
    }
    const OrderedJson* rights = permissions.find(module);
    if (!rights || !rights->isObject())
        return PermissionCellState::no;
    // A key present under its catalogue name decides the cell even when it is false; the branch
    // manager's alias is tried only when that key is absent.
    if (rights->contains(key))
        return cellOf(templateHolds(permissions, module, key));
    if (role != PermissionMatrixRole::branchManager)
        return PermissionCellState::no;
    const std::optional<QString> alias = branchManagerAlias(module, key);
    return cellOf(alias && templateHolds(permissions, module, *alias));
}

// Fixed by role and not read from the templates: a cashier gets yes for all_branches and no for
// franchise_panel, a branch manager the reverse. An unknown scope key gives na.
PermissionCellState scopeCell(PermissionMatrixRole role, const QString& scopeKey)
{
    if (scopeKey == QLatin1String("all_branches"))
        return cellOf(role != PermissionMatrixRole::branchManager);
    if (scopeKey == QLatin1String("franchise_panel"))
        return cellOf(role == PermissionMatrixRole::admin || role == PermissionMatrixRole::branchManager
            || role == PermissionMatrixRole::supervisor);
    return PermissionCellState::na;
}

PermissionCellState sectionAccessCell(PermissionMatrixRole role, AppSection section)
{
    // Returning before the switch gives administrators remoteSupport too, which the switch refuses
    // to every other role.
    if (role == PermissionMatrixRole::admin)
        return PermissionCellState::yes;
    const OrderedJson& permissions = permissionCatalog(role);
    switch (section) {
    case AppSection::remoteSupport:
        return PermissionCellState::no;
    case AppSection::staff:
    case AppSection::settings:
        return cellOf(templateHolds(permissions, kAccountModule, kFullAccessRight));
    case AppSection::reports:
    case AppSection::dashboard: {
        const QString& reports = kReportsModule;
        if (templateHolds(permissions, reports, kSalesReportRight)
            || templateHolds(permissions, reports, kDashboardRight))
            return PermissionCellState::yes;
        // kSeeReportsRight counts for the branch manager alone; in another role's template it does
        // not open these two sections.
        return cellOf(role == PermissionMatrixRole::branchManager
            && templateHolds(permissions, reports, kSeeReportsRight));
    }
    case AppSection::restaurant:
        return cellOf(anyRightOn(permissions, kRestaurantModule));
    case AppSection::eInvoice:
        return cellOf(anyRightOn(permissions, kAccountingModule));
    // A section added to the enum lands here unless it gets its own case, and shows no when the
    // template lacks the module that core::sectionModule names.
    default:
        return cellOf(anyRightOn(permissions, core::sectionModule(section)));
    }
}

} // namespace tarvo::auth
