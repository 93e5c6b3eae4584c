/*
 * Pins down the catalogue of rights and the permission templates of the staff roles. The catalogue
 * fixes which modules and rights exist and in what order; the builders return ordered JSON maps,
 * which are checked for key order as well as for values. The branch manager's template uses key
 * names of its own, so it is tested apart, together with the aliases that lead from catalogue keys
 * to it. The helpers at the top list a module's keys, read one right and wrap a template in a user
 * record.
 */
#include "auth/permission_catalogue.h"
#include "auth/permissions.h"

#include <gtest/gtest.h>

using namespace tarvo;
using auth::PermissionMatrixRole;
using core::OrderedJson;

namespace {

// The module must be a key of the catalogue, since the lookup result is used directly.
QStringList catalogueKeys(const QString& module)
{
    QStringList keys;
    for (const auth::PermissionRight& right : auth::findPermissionModule(module)->rights)
        keys.append(right.key);
    return keys;
}

// Empty when the module or key is missing or the value is not a boolean. A missing right thus
// never passes for a false one when compared with an expected bool.
std::optional<bool> valueAt(const OrderedJson& permissions, const QString& module, const QString& key)
{
    const OrderedJson* rights = permissions.find(module);
    const OrderedJson* value = rights ? rights->find(key) : nullptr;
    if (!value || !value->isBool())
        return std::nullopt;
    return value->toBool();
}

// The role is not ADMIN, so the template's rights decide, and they go in as text.
QVariantMap recordHolding(const OrderedJson& permissions)
{
    return { { "id", 3 }, { "role", "BRANCH_MANAGER" }, { "permissions", permissions.toCompactJsonText() } };
}

} // namespace

TEST(RoleTemplates, CatalogueOrderIsFixed)
{
    QStringList modules;
    for (const auth::PermissionModule& module : auth::permissionCatalogue()) {
        modules.append(module.key);
        for (const auth::PermissionRight& right : module.rights) {
            SCOPED_TRACE(right.key.toStdString());
            // Labels marked "as in the table" must not come out empty.
            EXPECT_FALSE(right.tableLabel.isEmpty() || right.editorLabel.isEmpty() || right.phoneLabel.isEmpty());
        }
    }
    EXPECT_EQ(modules,
        QStringList({ "satis", "restoran", "mobil", "urunler", "musteriler", "firmalar", "raporlar", "muhasebe",
            "hesap" }));
    EXPECT_EQ(catalogueKeys("satis"),
        QStringList({ "satis_yapabilir", "iskonto_uygulayabilir", "iade_yapabilir", "veresiye_satabilir",
            "fiyat_degistirebilir" }));
    EXPECT_EQ(auth::findPermissionModule("hesap")->phoneLabel, QString());
}

TEST(RoleTemplates, FullAccessGrantsAllButTheTwoRestrictingRights)
{
    const OrderedJson full = auth::fullAccessPermissions();
    // The order differs from the catalogue's: restoran and mobil stand last here.
    EXPECT_EQ(full.keys(),
        QStringList({ "satis", "urunler", "musteriler", "firmalar", "raporlar", "muhasebe", "hesap", "restoran",
            "mobil" }));
    int rights = 0;
    for (const OrderedJson::Member& module : full.members()) {
        SCOPED_TRACE(module.key.toStdString());
        // Inside a module the order is that of the catalogue, with no key missing or added.
        EXPECT_EQ(module.value.keys(), catalogueKeys(module.key));
        for (const OrderedJson::Member& right : module.value.members()) {
            // Two rights take something away when true, so full access holds them as false. That
            // leaves 36 true values among the 38.
            const bool restricting = right.key == QLatin1String("masa_odeme_yapamaz") || right.key == QLatin1String("pasif");
            EXPECT_TRUE(right.value.isBool());
            EXPECT_EQ(right.value.toBool(), !restricting) << right.key.toStdString();
            ++rights;
        }
    }
    EXPECT_EQ(rights, 38);
    EXPECT_TRUE(full.toCompactJsonText().startsWith(
        QLatin1String(R"({"satis":{"satis_yapabilir":true,"iskonto_uygulayabilir":true,)")));
}

TEST(RoleTemplates, BuildersReturnIndependentMaps)
{
    for (auto build : { &auth::fullAccessPermissions, &auth::emptyPermissionMatrix, &auth::branchManagerTemplate }) {
        OrderedJson first = build();
        // Kept as bytes before the map is changed. If a copy shared its inner maps, setting pasif
        // through the pointer from find() would show up in the next build.
        const QByteArray asBuilt = first.toCompactJson();
        first.find(QStringLiteral("hesap"))->insert(QStringLiteral("pasif"), true);
        first.remove(QStringLiteral("satis"));
        EXPECT_EQ(build().toCompactJson(), asBuilt);
    }
    OrderedJson copy = auth::permissionCatalog(PermissionMatrixRole::admin);
    copy.remove(QStringLiteral("satis"));
    EXPECT_EQ(auth::permissionCatalog(PermissionMatrixRole::admin), auth::fullAccessPermissions());
}

TEST(RoleTemplates, EachRoleHoldsItsRights)
{
    // Per catalogue right: admin, supervisor, cashier, waiter, personnel (1 true, 0 false).
    const std::pair<const char*, const char*> table[] = {
        { "satis.satis_yapabilir", "11100" }, { "satis.iskonto_uygulayabilir", "11100" },
        { "satis.iade_yapabilir", "11100" }, { "satis.veresiye_satabilir", "11000" },
        { "satis.fiyat_degistirebilir", "11000" }, { "restoran.garson_modulu_gorebilir", "11010" },
        { "restoran.siparis_onaylayabilir", "11010" }, { "restoran.masa_siparis_ekleyebilir", "10010" },
        { "restoran.masa_odeme_yapamaz", "00010" }, { "mobil.patron_paneli_gorebilir", "11000" },
        { "mobil.mobil_satis_yapabilir", "10000" }, { "urunler.liste_gorebilir", "11000" },
        { "urunler.urun_ekleyebilir", "11000" }, { "urunler.urun_duzenleyebilir", "11000" },
        { "urunler.urun_silebilir", "11000" }, { "urunler.stok_sayimi_yapabilir", "11000" },
        { "musteriler.liste_gorebilir", "11100" }, { "musteriler.musteri_ekleyebilir", "11000" },
        { "musteriler.musteri_duzenleyebilir", "11000" }, { "musteriler.tahsilat_yapabilir", "11100" },
        { "musteriler.borc_gorebilir", "11000" }, { "firmalar.liste_gorebilir", "10000" },
        { "firmalar.tedarikci_ekleyebilir", "10000" }, { "firmalar.tedarikci_duzenleyebilir", "10000" },
        { "firmalar.alis_faturasi_olusturabilir", "10000" }, { "firmalar.odeme_yapabilir", "10000" },
        { "raporlar.dashboard_gorebilir", "11000" }, { "raporlar.satis_raporu_gorebilir", "11000" },
        { "raporlar.stok_raporu_gorebilir", "11000" }, { "raporlar.kasa_raporu_gorebilir", "11000" },
        { "raporlar.gun_sonu_raporu_gorebilir", "11000" }, { "muhasebe.kasa_gorebilir", "10000" },
        { "muhasebe.gelir_gider_ekleyebilir", "10000" }, { "muhasebe.gun_sonu_yapabilir", "10000" },
        { "muhasebe.muhasebe_silebilir", "10000" }, { "muhasebe.finansal_ozet_gorebilir", "10000" },
        { "hesap.yonetici_yetkisi", "10000" }, { "hesap.pasif", "00000" },
    };
    // The order must match the digits in the table: index i picks both the role and its character.
    const PermissionMatrixRole roles[] = { PermissionMatrixRole::admin, PermissionMatrixRole::supervisor,
        PermissionMatrixRole::cashier, PermissionMatrixRole::waiter, PermissionMatrixRole::personnel };
    for (const auto& [right, expected] : table) {
        const QStringList parts = QString::fromLatin1(right).split(QLatin1Char('.'));
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(right) + " / " + auth::permissionMatrixRoleLabel(roles[i]).toStdString());
            // For "satis.veresiye_satabilir" and "11000" the supervisor, i = 1, must read true and
            // the cashier, i = 2, false. A right that is absent fails even where the digit is 0,
            // as valueAt then returns an empty value.
            EXPECT_EQ(valueAt(auth::permissionCatalog(roles[i]), parts[0], parts[1]), expected[i] == '1');
        }
    }
    // Apart from the administrator's, the templates stand in catalogue order.
    QStringList catalogue;
    for (const auth::PermissionModule& module : auth::permissionCatalogue())
        catalogue.append(module.key);
    for (PermissionMatrixRole role : { PermissionMatrixRole::supervisor, PermissionMatrixRole::cashier,
             PermissionMatrixRole::waiter, PermissionMatrixRole::personnel })
        EXPECT_EQ(auth::permissionCatalog(role).keys(), catalogue);
    // The last column of the table is 0 throughout, so the empty matrix holds every key as false
    // instead of leaving it out.
    EXPECT_EQ(auth::permissionCatalog(PermissionMatrixRole::personnel), auth::emptyPermissionMatrix());
}

TEST(RoleTemplates, BranchManagerStoresKeysOfItsOwn)
{
    const OrderedJson manager = auth::branchManagerTemplate();
    EXPECT_EQ(manager.keys(),
        QStringList({ "satis", "urunler", "musteriler", "firmalar", "muhasebe", "raporlar", "restoran", "mobil",
            "hesap" }));
    // The key is absent, which is not the same as being stored as false.
    EXPECT_FALSE(manager.find(QStringLiteral("satis"))->contains(QStringLiteral("fiyat_degistirebilir")));
    EXPECT_EQ(auth::permissionCatalog(PermissionMatrixRole::branchManager), manager);

    // The catalogue rights of these modules all fail for such a user; the template's own true keys pass.
    const QVariantMap user = recordHolding(manager);
    // muhasebe is left out because the template does hold one of its catalogue keys as true,
    // gun_sonu_yapabilir, checked below.
    for (const char* module : { "urunler", "musteriler", "firmalar", "raporlar" }) {
        for (const QString& key : catalogueKeys(module)) {
            SCOPED_TRACE(std::string(module) + "." + key.toStdString());
            EXPECT_FALSE(auth::userHasPermission(user, module, key));
        }
    }
    // masa_odeme_yapamaz is a restriction, yet it is read like any other key: true passes.
    for (const auto& [module, key] : { std::pair { "urunler", "urun_gorebilir" }, { "musteriler", "musteri_gorebilir" },
             { "muhasebe", "muhasebe_gorebilir" }, { "muhasebe", "gun_sonu_yapabilir" },
             { "raporlar", "rapor_excel_aktarabilir" }, { "restoran", "masa_odeme_yapamaz" } })
        EXPECT_TRUE(auth::userHasPermission(user, module, key)) << module << "." << key;

    // Every alias names a key the template really holds.
    int aliased = 0;
    for (const auth::PermissionModule& module : auth::permissionCatalogue()) {
        for (const auth::PermissionRight& right : module.rights) {
            if (const std::optional<QString> alias = auth::branchManagerAlias(module.key, right.key)) {
                // The value itself may be false; what counts is that the key exists and holds a
                // boolean.
                EXPECT_TRUE(valueAt(manager, module.key, *alias).has_value())
                    << module.key.toStdString() << "." << alias->toStdString();
                ++aliased;
            }
        }
    }
    // 24 of the 38 catalogue rights have an alias; the others give an empty result, not the key
    // itself.
    EXPECT_EQ(aliased, 24);
    EXPECT_EQ(auth::branchManagerAlias("musteriler", "tahsilat_yapabilir"), std::nullopt);
}

TEST(RoleTemplates, SetTemplateRightNeverCreatesAModule)
{
    // Covers three states of a module: satis is an empty map, mobil is a bare true and restoran is
    // missing.
    OrderedJson permissions = OrderedJson::object({ { "satis", OrderedJson::object() }, { "mobil", true } });
    const QByteArray before = permissions.toCompactJson();
    auth::setTemplateRight(permissions, QStringLiteral("restoran"), QStringLiteral("siparis_onaylayabilir"));
    auth::setTemplateRight(permissions, QStringLiteral("mobil"), QStringLiteral("mobil_satis_yapabilir"));
    // Neither call may change a byte: the missing module is not added, and the true is not
    // replaced by a map.
    EXPECT_EQ(permissions.toCompactJson(), before);
    // No value is passed: the right is set to true in a module that already is a map.
    auth::setTemplateRight(permissions, QStringLiteral("satis"), QStringLiteral("satis_yapabilir"));
    EXPECT_EQ(permissions.toCompactJson(), QByteArray(R"({"satis":{"satis_yapabilir":true},"mobil":true})"));
}
