/*
 * Answers the main shell's questions about its sections from one constant table, where each row
 * ties a section to its name, menu label, icon and permission module. The section lookups index
 * that table by enum value, while the section list is built by walking it. The user name and
 * window width rules stand apart and use only their arguments.
 */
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

// The enum value is the row index, so the rows must keep the enum's order and leave no gap: a
// section added to one must go to the same place in the other.
const SectionInfo& info(AppSection section) { return kSections[int(section)]; }

} // namespace

// Built on the first call in table order, then shared, so the reference stays valid for later
// callers.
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
// Several sections can share a module: customers and cari both give "musteriler", so a module does
// not identify a section.
QString sectionModule(AppSection section) { return QString::fromLatin1(info(section).module); }

QString userDisplayName(const QVariantMap& user)
{
    // Trimming only decides whether the name is blank; a name that is kept is returned with its
    // spaces.
    const QString fullName = user.value(QStringLiteral("full_name")).toString();
    if (!fullName.trimmed().isEmpty())
        return fullName;
    const QVariant username = user.value(QStringLiteral("username"));
    // Only a missing or null username falls through to the general word.
    if (username.isValid() && !username.isNull())
        return username.toString();
    return QStringLiteral("Kullanıcı");
}

bool isPhoneWidth(qreal width) { return width > 0 && width < 600; }

int railWidthFor(qreal width)
{
    // Written as a negation so that NaN, which fails every comparison, also gets the desktop
    // width.
    if (!(width > 0))
        return 280;
    if (width < 900)
        return 68;
    if (width < 1100)
        return 200;
    return 280;
}

} // namespace tarvo::core
