#include "auth/permission_catalogue.h"

#include <QHash>

#include <array>

namespace tarvo::auth {

using core::OrderedJson;

namespace {

struct RightRow {
    const char* module;
    const char* key;
    const char* tableLabel;
    const char* editorLabel; // nullptr: as in the table
    const char* phoneLabel; // nullptr: as in the table
};

const RightRow kRights[] = {
    { "satis", "satis_yapabilir", "Kasada satış yapabilir", "Kasada satış yapabilir (masaüstü POS)", nullptr },
    { "satis", "iskonto_uygulayabilir", "İskonto uygulayabilir", nullptr, nullptr },
    { "satis", "iade_yapabilir", "İade yapabilir", nullptr, nullptr },
    { "satis", "veresiye_satabilir", "Veresiye satış yapabilir", nullptr, nullptr },
    { "satis", "fiyat_degistirebilir", "Satış fiyatını değiştirebilir", nullptr, nullptr },
    { "restoran", "garson_modulu_gorebilir", "Garson modülünü kullanabilir", "Garson modülünü kullanabilir (mobil)",
        nullptr },
    { "restoran", "siparis_onaylayabilir", "QR siparişlerini onaylayabilir",
        "QR siparişlerini onaylayabilir / reddedebilir", nullptr },
    { "restoran", "masa_siparis_ekleyebilir", "Masa siparişi ekleyebilir", "Atandığı masaya ürün ekleyip çıkarabilir",
        "Masaya ürün ekleyip çıkarabilir" },
    { "restoran", "masa_odeme_yapamaz", "Masa ödemesi alamaz", "Masa ödemesi alamaz (önerilir: garson için açık)",
        nullptr },
    { "mobil", "patron_paneli_gorebilir", "Patron paneli görebilir", "Patron paneli (özet, stok) görebilir", nullptr },
    { "mobil", "mobil_satis_yapabilir", "Mobil nakit satış yapabilir", nullptr, nullptr },
    { "urunler", "liste_gorebilir", "Ürün listesini görebilir", nullptr, nullptr },
    { "urunler", "urun_ekleyebilir", "Ürün ekleyebilir", nullptr, nullptr },
    { "urunler", "urun_duzenleyebilir", "Ürün düzenleyebilir", nullptr, nullptr },
    { "urunler", "urun_silebilir", "Ürün silebilir", nullptr, nullptr },
    { "urunler", "stok_sayimi_yapabilir", "Stok sayımı yapabilir", nullptr, nullptr },
    { "musteriler", "liste_gorebilir", "Müşteri listesini görebilir", nullptr, nullptr },
    { "musteriler", "musteri_ekleyebilir", "Müşteri ekleyebilir", nullptr, nullptr },
    { "musteriler", "musteri_duzenleyebilir", "Müşteri düzenleyebilir", nullptr, nullptr },
    { "musteriler", "tahsilat_yapabilir", "Tahsilat yapabilir", nullptr, nullptr },
    { "musteriler", "borc_gorebilir", "Borç bakiyesini görebilir", nullptr, nullptr },
    { "firmalar", "liste_gorebilir", "Tedarikçi listesini görebilir", nullptr, nullptr },
    { "firmalar", "tedarikci_ekleyebilir", "Tedarikçi ekleyebilir", nullptr, nullptr },
    { "firmalar", "tedarikci_duzenleyebilir", "Tedarikçi düzenleyebilir", nullptr, nullptr },
    { "firmalar", "alis_faturasi_olusturabilir", "Alış faturası oluşturabilir", nullptr, nullptr },
    { "firmalar", "odeme_yapabilir", "Tedarikçi ödemesi yapabilir", nullptr, nullptr },
    { "raporlar", "dashboard_gorebilir", "Dashboard görebilir", "Dashboard'u görebilir", nullptr },
    { "raporlar", "satis_raporu_gorebilir", "Satış raporları", "Satış raporlarını görebilir", "Satış raporu görebilir" },
    { "raporlar", "stok_raporu_gorebilir", "Stok raporları", "Stok raporlarını görebilir", "Stok raporu görebilir" },
    { "raporlar", "kasa_raporu_gorebilir", "Kasa raporları", "Kasa raporlarını görebilir", "Kasa raporu görebilir" },
    { "raporlar", "gun_sonu_raporu_gorebilir", "Gün sonu raporları", "Gün sonu raporlarını görebilir",
        "Gün sonu raporu görebilir" },
    { "muhasebe", "kasa_gorebilir", "Kasa / banka bakiyesi", "Kasa / banka bakiyesini görebilir",
        "Kasa / banka bakiyesini görebilir" },
    { "muhasebe", "gelir_gider_ekleyebilir", "Gelir / gider ekleyebilir", nullptr, nullptr },
    { "muhasebe", "gun_sonu_yapabilir", "Gün sonu işlemi", "Gün sonu işlemi yapabilir", "Gün sonu yapabilir" },
    { "muhasebe", "muhasebe_silebilir", "Muhasebe kaydı silebilir", nullptr, nullptr },
    { "muhasebe", "finansal_ozet_gorebilir", "Finansal özet", "Finansal özeti görebilir", "Finansal özeti görebilir" },
    { "hesap", "yonetici_yetkisi", "Yönetici yetkisi (personel/ayarlar)", "Yönetici Yetkisi (Tam Erişim)",
        "Yönetici yetkisi" },
    { "hesap", "pasif", "Pasif hesap", "Pasif Yap (Girişi Engelle)", "Pasif (girişi engelle)" },
};

struct ModuleRow {
    const char* key;
    const char* tableLabel;
    const char* phoneLabel;
};

const ModuleRow kModules[] = {
    { "satis", "Satış", "Satış" },
    { "restoran", "Restoran / Garson", "Restoran" },
    { "mobil", "Mobil Uygulama", "Mobil" },
    { "urunler", "Ürünler", "Ürünler" },
    { "musteriler", "Müşteriler", "Müşteriler" },
    { "firmalar", "Firmalar", "Firmalar" },
    { "raporlar", "Raporlar", "Raporlar" },
    { "muhasebe", "Muhasebe", "Muhasebe" },
    { "hesap", "Hesap Yetkisi", "" },
};

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// A module holding the given keys with one value, in the given order.
OrderedJson moduleOf(std::initializer_list<std::pair<const char*, bool>> rights)
{
    OrderedJson module = OrderedJson::object();
    for (const auto& [key, granted] : rights)
        module.insert(text(key), granted);
    return module;
}

OrderedJson catalogueModuleWith(const PermissionModule& module, bool granted)
{
    OrderedJson rights = OrderedJson::object();
    for (const PermissionRight& right : module.rights)
        rights.insert(right.key, granted);
    return rights;
}

void grantWholeModule(OrderedJson& permissions, const QString& module)
{
    if (OrderedJson* rights = permissions.find(module); rights && rights->isObject()) {
        for (const QString& key : rights->keys())
            rights->insert(key, true);
    }
}

} // namespace

const QList<PermissionModule>& permissionCatalogue()
{
    static const QList<PermissionModule> catalogue = [] {
        QList<PermissionModule> modules;
        for (const ModuleRow& row : kModules) {
            PermissionModule module { text(row.key), text(row.tableLabel), text(row.phoneLabel), {} };
            for (const RightRow& right : kRights) {
                if (qstrcmp(right.module, row.key) != 0)
                    continue;
                const QString tableLabel = text(right.tableLabel);
                module.rights.append({ text(right.key), tableLabel,
                    right.editorLabel ? text(right.editorLabel) : tableLabel,
                    right.phoneLabel ? text(right.phoneLabel) : tableLabel });
            }
            modules.append(module);
        }
        return modules;
    }();
    return catalogue;
}

const PermissionModule* findPermissionModule(const QString& key)
{
    for (const PermissionModule& module : permissionCatalogue()) {
        if (module.key == key)
            return &module;
    }
    return nullptr;
}

const QList<PermissionMatrixRole>& permissionMatrixRoles()
{
    static const QList<PermissionMatrixRole> roles { PermissionMatrixRole::admin, PermissionMatrixRole::branchManager,
        PermissionMatrixRole::supervisor, PermissionMatrixRole::cashier, PermissionMatrixRole::waiter,
        PermissionMatrixRole::personnel };
    return roles;
}

QString permissionMatrixRoleLabel(PermissionMatrixRole role)
{
    switch (role) {
    case PermissionMatrixRole::admin: return QStringLiteral("Yönetici");
    case PermissionMatrixRole::branchManager: return QStringLiteral("Şube Yöneticisi");
    case PermissionMatrixRole::supervisor: return QStringLiteral("Supervizör");
    case PermissionMatrixRole::cashier: return QStringLiteral("Kasiyer");
    case PermissionMatrixRole::waiter: return QStringLiteral("Garson");
    case PermissionMatrixRole::personnel: return QStringLiteral("Personel");
    }
    return {};
}

QString permissionMatrixRoleDescription(PermissionMatrixRole role)
{
    switch (role) {
    case PermissionMatrixRole::admin: return QStringLiteral("Tüm modüller · tüm şubeler · personel/ayarlar");
    case PermissionMatrixRole::branchManager: return QStringLiteral("Yalnızca kendi şubesi · franchise paneli");
    case PermissionMatrixRole::supervisor: return QStringLiteral("Satış, ürün, müşteri, rapor şablonu");
    case PermissionMatrixRole::cashier: return QStringLiteral("Kasa satışı + tahsilat şablonu");
    case PermissionMatrixRole::waiter: return QStringLiteral("Garson mobil · QR onay · masa siparişi");
    case PermissionMatrixRole::personnel: return QStringLiteral("Özel yetkiler (varsayılan: kapalı)");
    }
    return {};
}

OrderedJson emptyPermissionMatrix()
{
    OrderedJson permissions = OrderedJson::object();
    for (const PermissionModule& module : permissionCatalogue())
        permissions.insert(module.key, catalogueModuleWith(module, false));
    return permissions;
}

OrderedJson fullAccessPermissions()
{
    // The first administrator's stored text keeps this module order.
    static const char* const kOrder[]
        = { "satis", "urunler", "musteriler", "firmalar", "raporlar", "muhasebe", "hesap", "restoran", "mobil" };
    OrderedJson permissions = OrderedJson::object();
    for (const char* key : kOrder)
        permissions.insert(text(key), catalogueModuleWith(*findPermissionModule(text(key)), true));
    permissions.find(QStringLiteral("restoran"))->insert(QStringLiteral("masa_odeme_yapamaz"), false);
    permissions.find(QStringLiteral("hesap"))->insert(QStringLiteral("pasif"), false);
    return permissions;
}

OrderedJson branchManagerTemplate()
{
    return OrderedJson::object({
        { QStringLiteral("satis"),
            moduleOf({ { "satis_yapabilir", false }, { "iskonto_uygulayabilir", false }, { "iade_yapabilir", false },
                { "veresiye_satabilir", false } }) },
        { QStringLiteral("urunler"),
            moduleOf({ { "urun_gorebilir", true }, { "urun_ekleyebilir", false }, { "urun_duzenleyebilir", false },
                { "urun_silebilir", false }, { "stok_sayimi_yapabilir", false } }) },
        { QStringLiteral("musteriler"),
            moduleOf({ { "musteri_gorebilir", true }, { "musteri_ekleyebilir", false },
                { "musteri_duzenleyebilir", false }, { "musteri_silebilir", false } }) },
        { QStringLiteral("firmalar"),
            moduleOf({ { "firma_gorebilir", false }, { "firma_ekleyebilir", false }, { "firma_duzenleyebilir", false },
                { "firma_silebilir", false } }) },
        { QStringLiteral("muhasebe"),
            moduleOf({ { "muhasebe_gorebilir", true }, { "gelir_gider_ekleyebilir", false },
                { "gun_sonu_yapabilir", true } }) },
        { QStringLiteral("raporlar"), moduleOf({ { "rapor_gorebilir", true }, { "rapor_excel_aktarabilir", true } }) },
        { QStringLiteral("restoran"),
            moduleOf({ { "garson_modulu_gorebilir", false }, { "siparis_onaylayabilir", false },
                { "masa_siparis_ekleyebilir", false }, { "masa_odeme_yapamaz", true } }) },
        { QStringLiteral("mobil"), moduleOf({ { "patron_paneli_gorebilir", true }, { "mobil_satis_yapabilir", false } }) },
        { QStringLiteral("hesap"), moduleOf({ { "yonetici_yetkisi", false }, { "pasif", false } }) },
    });
}

void setTemplateRight(OrderedJson& permissions, const QString& module, const QString& key)
{
    if (OrderedJson* rights = permissions.find(module); rights && rights->isObject())
        rights->insert(key, true);
}

const OrderedJson& permissionCatalog(PermissionMatrixRole role)
{
    static const std::array<OrderedJson, 6> templates = [] {
        auto grant = [](OrderedJson& permissions, std::initializer_list<std::pair<const char*, const char*>> rights) {
            for (const auto& [module, key] : rights)
                setTemplateRight(permissions, text(module), text(key));
        };

        OrderedJson supervisor = emptyPermissionMatrix();
        for (const char* module : { "satis", "urunler", "musteriler", "raporlar" })
            grantWholeModule(supervisor, text(module));
        grant(supervisor,
            { { "restoran", "garson_modulu_gorebilir" }, { "restoran", "siparis_onaylayabilir" },
                { "mobil", "patron_paneli_gorebilir" }, { "raporlar", "dashboard_gorebilir" } });

        OrderedJson cashier = emptyPermissionMatrix();
        grant(cashier,
            { { "satis", "satis_yapabilir" }, { "satis", "iskonto_uygulayabilir" }, { "satis", "iade_yapabilir" },
                { "musteriler", "liste_gorebilir" }, { "musteriler", "tahsilat_yapabilir" } });

        OrderedJson waiter = emptyPermissionMatrix();
        grant(waiter,
            { { "restoran", "garson_modulu_gorebilir" }, { "restoran", "masa_siparis_ekleyebilir" },
                { "restoran", "siparis_onaylayabilir" }, { "restoran", "masa_odeme_yapamaz" } });

        // Indexed by the enum's declaration order.
        return std::array<OrderedJson, 6> { fullAccessPermissions(), branchManagerTemplate(), supervisor, cashier,
            waiter, emptyPermissionMatrix() };
    }();
    return templates[static_cast<size_t>(role)];
}

std::optional<QString> branchManagerAlias(const QString& module, const QString& catalogueKey)
{
    static const QHash<QString, QString> aliases = [] {
        const std::pair<const char*, const char*> rows[] = {
            { "urunler.liste_gorebilir", "urun_gorebilir" },
            { "urunler.urun_ekleyebilir", "urun_ekleyebilir" },
            { "urunler.urun_duzenleyebilir", "urun_duzenleyebilir" },
            { "urunler.urun_silebilir", "urun_silebilir" },
            { "urunler.stok_sayimi_yapabilir", "stok_sayimi_yapabilir" },
            { "musteriler.liste_gorebilir", "musteri_gorebilir" },
            { "musteriler.borc_gorebilir", "musteri_gorebilir" },
            { "musteriler.musteri_ekleyebilir", "musteri_ekleyebilir" },
            { "musteriler.musteri_duzenleyebilir", "musteri_duzenleyebilir" },
            { "firmalar.liste_gorebilir", "firma_gorebilir" },
            { "firmalar.alis_faturasi_olusturabilir", "firma_gorebilir" },
            { "firmalar.odeme_yapabilir", "firma_gorebilir" },
            { "firmalar.tedarikci_ekleyebilir", "firma_ekleyebilir" },
            { "firmalar.tedarikci_duzenleyebilir", "firma_duzenleyebilir" },
            { "raporlar.dashboard_gorebilir", "rapor_gorebilir" },
            { "raporlar.satis_raporu_gorebilir", "rapor_gorebilir" },
            { "raporlar.stok_raporu_gorebilir", "rapor_gorebilir" },
            { "raporlar.kasa_raporu_gorebilir", "rapor_gorebilir" },
            { "raporlar.gun_sonu_raporu_gorebilir", "rapor_gorebilir" },
            { "muhasebe.kasa_gorebilir", "muhasebe_gorebilir" },
            { "muhasebe.muhasebe_silebilir", "muhasebe_gorebilir" },
            { "muhasebe.finansal_ozet_gorebilir", "muhasebe_gorebilir" },
            { "muhasebe.gelir_gider_ekleyebilir", "gelir_gider_ekleyebilir" },
            { "muhasebe.gun_sonu_yapabilir", "gun_sonu_yapabilir" },
        };
        QHash<QString, QString> map;
        for (const auto& [right, alias] : rows)
            map.insert(text(right), text(alias));
        return map;
    }();
    const auto it = aliases.constFind(module + QLatin1Char('.') + catalogueKey);
    if (it == aliases.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace tarvo::auth
