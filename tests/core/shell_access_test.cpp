/*
 * Checks who may open which section of the shell, and the labels and widths the shell derives.
 * Users are built as sign-in records with chosen rights, and a ShellWorld supplies the session and
 * the business mode that the access rules also depend on. The same expected list is held against
 * the single-section check, the menu and the first allowed section, so the three cannot drift
 * apart. The tables are compared in the order of core::allSections(), which makes that order part
 * of what is tested.
 */
#include "shell_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvo;
using core::AppSection;
using test::rights;
using test::userWith;

TEST(ShellAccess, WhoMayOpenWhichSection)
{
    test::ShellWorld world;
    // Built once and used for all the cases, so the changes of mode and signed-in id made in the
    // loop must be seen by the object as it stands.
    const auth::SectionAccess access = world.access();
    // No rights at all: whatever opens for this user opens through the role.
    const QVariantMap admin = userWith(1, QStringLiteral("ADMIN"), {});
    const QVariantMap cashier = userWith(2, QStringLiteral("USER"), rights({ { "satis", "satis_yapabilir" } }));
    // One right in each of eight modules under the plain USER role, to show what rights alone can
    // reach: the support console stays closed.
    const QVariantMap everything = userWith(3, QStringLiteral("USER"),
        rights({ { "satis", "satis_yapabilir" }, { "hesap", "yonetici_yetkisi" }, { "raporlar", "satis_raporu_gorebilir" },
            { "restoran", "siparis_onaylayabilir" }, { "urunler", "urun_ekleyebilir" }, { "musteriler", "musteri_gorebilir" },
            { "firmalar", "firma_gorebilir" }, { "muhasebe", "kasa_gorebilir" } }));
    // Holds a right in the hesap module, but not the one given to the user above, so having just
    // any key there is not enough.
    const QVariantMap passiveAccount = userWith(4, QStringLiteral("USER"), rights({ { "hesap", "pasif" } }));
    const QVariantMap otherReports = userWith(5, QStringLiteral("USER"), rights({ { "raporlar", "dashboard_gorebilir" } }));

    const struct {
        const char* name;
        QVariantMap user;
        // The restaurant section needs restaurant mode as well as the right: the retail and mixed
        // cases leave it out even for users who would otherwise have it.
        core::BusinessOperationMode mode;
        // Must be listed in the order of allSections(), since whole lists are compared, and its
        // first entry is also the expected start section.
        QList<AppSection> open;
    } cases[] = {
        { "admin in retail: everything but the restaurant", admin, core::BusinessOperationMode::retail,
            { AppSection::dashboard, AppSection::reports, AppSection::pos, AppSection::products, AppSection::customers,
                AppSection::cari, AppSection::company, AppSection::purchases, AppSection::accounting, AppSection::eInvoice,
                AppSection::staff, AppSection::remoteSupport, AppSection::settings } },
        { "admin in restaurant mode: all fourteen", admin, core::BusinessOperationMode::restaurant, core::allSections() },
        { "cashier", cashier, core::BusinessOperationMode::retail, { AppSection::pos } },
        { "every right but not admin: no support console", everything, core::BusinessOperationMode::restaurant,
            { AppSection::dashboard, AppSection::reports, AppSection::pos, AppSection::restaurant, AppSection::products,
                AppSection::customers, AppSection::cari, AppSection::company, AppSection::purchases, AppSection::accounting,
                AppSection::eInvoice, AppSection::staff, AppSection::settings } },
        { "restaurant right in retail", everything, core::BusinessOperationMode::mixed,
            { AppSection::dashboard, AppSection::reports, AppSection::pos, AppSection::products, AppSection::customers,
                AppSection::cari, AppSection::company, AppSection::purchases, AppSection::accounting, AppSection::eInvoice,
                AppSection::staff, AppSection::settings } },
        { "another right of hesap opens neither staff nor settings", passiveAccount, core::BusinessOperationMode::retail, {} },
        { "another reports right opens the dashboard only", otherReports, core::BusinessOperationMode::retail,
            { AppSection::dashboard } },
    };
    for (const auto& c : cases) {
        world.profile.mode = c.mode;
        // The session has to belong to the case's user, or every section would be refused and only
        // the empty case would pass.
        world.signedInId = c.user.value(QStringLiteral("id")).toLongLong();
        QList<AppSection> open;
        for (AppSection section : core::allSections()) {
            if (access.canOpenSection(c.user, section))
                open.append(section);
        }
        EXPECT_EQ(open, c.open) << c.name;
        QList<AppSection> menu;
        for (const core::SectionMenuEntry& entry : access.sectionMenu(c.user))
            menu.append(entry.section);
        // The menu offers exactly what can be opened: no entry that would be refused, and no open
        // section left out.
        EXPECT_EQ(menu, c.open) << c.name;
        // With nothing to open the answer is an empty optional and not some fallback section; the
        // cashier, for example, starts at the point of sale.
        EXPECT_EQ(access.firstAllowedSection(c.user), c.open.isEmpty() ? std::nullopt : std::optional(c.open.first())) << c.name;
    }

    // Without the user's session nothing opens, administrators included.
    world.signedInId = 99;
    for (AppSection section : core::allSections()) {
        EXPECT_FALSE(access.canOpenSection(admin, section)) << core::sectionName(section).toStdString();
        EXPECT_FALSE(access.canOpenSection(everything, section));
    }
}

// Pins the module and label of each section, then checks against the access rules that a right in
// one module opens that module's sections and no others.
TEST(ShellAccess, SectionsModulesAndLabels)
{
    const struct {
        AppSection section;
        // Empty for four sections, which therefore stay closed for each of the single-module users
        // further down.
        const char* module;
        const char* label;
    } cases[] = {
        { AppSection::dashboard, "raporlar", "Dashboard" },
        { AppSection::reports, "", "Raporlar" },
        { AppSection::pos, "satis", "Satış (POS)" },
        { AppSection::restaurant, "restoran", "Restoran" },
        { AppSection::products, "urunler", "Ürün Yönetimi" },
        { AppSection::customers, "musteriler", "Müşteriler" },
        { AppSection::cari, "musteriler", "Cari Hesaplar" },
        { AppSection::company, "firmalar", "Firma Yönetimi" },
        { AppSection::purchases, "firmalar", "Alış Faturaları" },
        { AppSection::accounting, "muhasebe", "Muhasebe / Kasa" },
        { AppSection::eInvoice, "muhasebe", "E-Fatura" },
        { AppSection::staff, "", "Personeller" },
        { AppSection::remoteSupport, "", "Destek Konsolu" },
        { AppSection::settings, "", "Ayarlar" },
    };
    // Asserted before the loop, which walks both lists with one index: a new section without a row
    // here stops the test instead of going unchecked.
    ASSERT_EQ(std::size(cases), size_t(core::allSections().size()));
    int index = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(core::allSections().at(index++), c.section);
        // The labels hold Turkish letters, so the table is read as UTF-8.
        EXPECT_EQ(core::sectionModule(c.section), QString::fromUtf8(c.module));
        EXPECT_EQ(core::sectionLabel(c.section), QString::fromUtf8(c.label));
    }
    // The name is an identifier with its type in front, unlike the label, which is the text for
    // the user.
    EXPECT_EQ(core::sectionName(AppSection::eInvoice), QStringLiteral("AppSection.eInvoice"));

    // Each module opens exactly its own sections.
    test::ShellWorld world;
    const auth::SectionAccess access = world.access();
    for (const char* module : { "satis", "restoran", "urunler", "musteriler", "firmalar", "muhasebe" }) {
        // Restaurant mode, because the restoran module could not open its section in another one.
        world.profile.mode = core::BusinessOperationMode::restaurant;
        // The key is an arbitrary one: for these six modules any granted right is enough to open
        // the sections.
        const QVariantMap user = userWith(7, QStringLiteral("USER"), { { QString::fromLatin1(module), QVariantMap { { "x", true } } } });
        world.signedInId = 7;
        for (AppSection section : core::allSections()) {
            // For musteriler this expects customers and cari to open and the other twelve sections
            // to be refused.
            const bool expected = core::sectionModule(section) == QLatin1String(module) && section != AppSection::dashboard;
            EXPECT_EQ(access.canOpenSection(user, section), expected) << module << " " << core::sectionName(section).toStdString();
        }
    }
}

// The name falls back step by step: a full name that is not blank is used as it stands, outer
// blanks included; a blank one gives way to the user name, and a record with neither gives a
// general word.
TEST(ShellAccess, FooterTexts)
{
    test::ShellWorld world;
    world.profile.mode = core::BusinessOperationMode::restaurant;
    const struct {
        QVariantMap user;
        const char* name;
        // The waiter label needs the waiter right to be the only one: the fourth case adds a
        // reports right and becomes ordinary staff.
        const char* role;
    } cases[] = {
        { userWith(1, QStringLiteral("ADMIN"), {}, QStringLiteral("  Ali Veli ")), "  Ali Veli ", "Yönetici" },
        { userWith(2, QStringLiteral("BRANCH_MANAGER"), {}, QStringLiteral("   ")), "ayse", "Şube Yöneticisi" },
        { userWith(3, QStringLiteral("USER"), rights({ { "restoran", "garson_modulu_gorebilir" } })), "Ayşe Kaya", "Garson" },
        { userWith(4, QStringLiteral("USER"), rights({ { "restoran", "garson_modulu_gorebilir" }, { "raporlar", "dashboard_gorebilir" } })),
            "Ayşe Kaya", "Personel" },
        { userWith(5, QStringLiteral("USER"), rights({ { "satis", "satis_yapabilir" } })), "Ayşe Kaya", "Personel" },
        { QVariantMap { { "id", 6 }, { "role", "USER" } }, "Kullanıcı", "Personel" },
    };
    for (const auto& c : cases) {
        // The role label goes through the permission checks, which also ask whether the session
        // belongs to this user.
        world.signedInId = c.user.value(QStringLiteral("id")).toLongLong();
        EXPECT_EQ(core::userDisplayName(c.user), QString::fromUtf8(c.name));
        EXPECT_EQ(auth::roleLabel(c.user, *world.checks), QString::fromUtf8(c.role)) << c.name;
    }
}

// Tries both sides of each limit: the rail is 68 wide below 900, 200 from 900 to 1099 and 280 from
// 1100 on, while the phone layout ends at 599.
TEST(ShellAccess, WidthRules)
{
    // Zero, negative and NaN widths count as not yet known and get the full rail and no phone
    // layout. NaN needs its own case because each ordered comparison with it is false.
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const struct {
        qreal width;
        int rail;
        bool phone;
    } cases[] = {
        { 0, 280, false }, { -5, 280, false }, { nan, 280, false }, { 1, 68, true }, { 599, 68, true }, { 600, 68, false },
        { 899, 68, false }, { 900, 200, false }, { 1099, 200, false }, { 1100, 280, false }, { 2560, 280, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::railWidthFor(c.width), c.rail) << c.width;
        // Between 599 and 600 only this answer changes; the rail stays at 68.
        EXPECT_EQ(core::isPhoneWidth(c.width), c.phone) << c.width;
    }
}
