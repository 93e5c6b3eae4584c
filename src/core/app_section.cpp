#include "core/app_section.h"

#include <cmath>

namespace tarvo::core {

namespace {

struct SectionInfo {
    AppSection section;
    const char* name;
    const char* label;
    const char* icon;
    const char* module; // "" for the sections with a rule of their own
};

// The labels are UTF-8 texts.
const SectionInfo kSections[] = {
    { AppSection::dashboard, "dashboard", "Dashboard", "dashboard", "raporlar" },
    { AppSection::reports, "reports", "Raporlar", "assessment", "" },
    { AppSection::pos, "pos", "Satış (POS)", "point_of_sale", "satis" },
    { AppSection::restaurant, "restaurant", "Restoran", "restaurant", "restoran" },
    { AppSection::products, "products", "Ürün Yönetimi", "inventory", "urunler" },
    { AppSection::customers, "customers", "Müşteriler", "people", "musteriler" },
    { AppSection::cari, "cari", "Cari Hesaplar", "wallet", "musteriler" },
    { AppSection::company, "company", "Firma Yönetimi", "business", "firmalar" },
    { AppSection::purchases, "purchases", "Alış Faturaları", "shipping", "firmalar" },
    { AppSection::accounting, "accounting", "Muhasebe / Kasa", "wallet", "muhasebe" },
    { AppSection::eInvoice, "eInvoice", "E-Fatura", "mail", "muhasebe" },
    { AppSection::staff, "staff", "Personeller", "badge", "" },
    { AppSection::remoteSupport, "remoteSupport", "Destek Konsolu", "support_agent", "" },
    { AppSection::settings, "settings", "Ayarlar", "settings", "" },
};

const SectionInfo& info(AppSection section) { return kSections[int(section)]; }

} // namespace

const QList<AppSection>& allSections()
{
    static const QList<AppSection> sections = [] {
        QList<AppSection> list;
        for (const SectionInfo& entry : kSections)
            list.append(entry.section);
        return list;
    }();
    return sections;
}

QString sectionName(AppSection section)
{
    return QStringLiteral("AppSection.") + QString::fromLatin1(info(section).name);
}

QString sectionLabel(AppSection section) { return QString::fromUtf8(info(section).label); }
QString sectionIconName(AppSection section) { return QString::fromLatin1(info(section).icon); }
QString sectionModule(AppSection section) { return QString::fromLatin1(info(section).module); }

SectionAccess::SectionAccess(auth::StaffSessionCheck isStaffSessionValidFor, const auth::PermissionChecks& checks,
    const settings::OperationModeSource& modeSource)
    : m_isStaffSessionValidFor(std::move(isStaffSessionValidFor))
    , m_checks(checks)
    , m_modeSource(modeSource)
{
}

bool SectionAccess::canOpenSection(const QVariantMap& user, AppSection section) const
{
    if (!m_isStaffSessionValidFor || !m_isStaffSessionValidFor(user))
        return false;
    if (section == AppSection::restaurant
        && m_modeSource.operationMode() != settings::BusinessOperationMode::restaurant)
        return false;
    if (section == AppSection::remoteSupport)
        return auth::isAdmin(user);
    if (auth::isAdmin(user))
        return true;
    switch (section) {
    case AppSection::staff:
    case AppSection::settings:
        return m_checks.hasPermission(user, QStringLiteral("hesap"), QStringLiteral("yonetici_yetkisi"));
    case AppSection::reports:
        return m_checks.hasPermission(user, QStringLiteral("raporlar"), QStringLiteral("satis_raporu_gorebilir"));
    default:
        return m_checks.hasAnyModulePermission(user, sectionModule(section));
    }
}

std::optional<AppSection> SectionAccess::firstAllowedSection(const QVariantMap& user) const
{
    for (AppSection section : allSections()) {
        if (canOpenSection(user, section))
            return section;
    }
    return std::nullopt;
}

QList<SectionMenuEntry> SectionAccess::sectionMenu(const QVariantMap& user) const
{
    QList<SectionMenuEntry> menu;
    for (AppSection section : allSections()) {
        if (canOpenSection(user, section))
            menu.append({ section, sectionLabel(section), sectionIconName(section) });
    }
    return menu;
}

QString userDisplayName(const QVariantMap& user)
{
    const QString fullName = user.value(QStringLiteral("full_name")).toString();
    if (!fullName.trimmed().isEmpty())
        return fullName;
    const QVariant username = user.value(QStringLiteral("username"));
    if (username.isValid() && !username.isNull())
        return username.toString();
    return QStringLiteral("Kullanıcı");
}

QString roleLabel(const QVariantMap& user, const auth::PermissionChecks& checks)
{
    if (auth::isAdmin(user))
        return QStringLiteral("Yönetici");
    if (user.value(QStringLiteral("role")).toString() == QLatin1String("BRANCH_MANAGER"))
        return QStringLiteral("Şube Yöneticisi");
    if (!checks.canSeeOwnerDashboard(user) && checks.isWaiterOnlyUser(user))
        return QStringLiteral("Garson");
    return QStringLiteral("Personel");
}

bool isPhoneWidth(qreal width) { return width > 0 && width < 600; }

int railWidthFor(qreal width)
{
    if (!(width > 0))
        return 280;
    if (width < 900)
        return 68;
    if (width < 1100)
        return 200;
    return 280;
}

} // namespace tarvo::core
