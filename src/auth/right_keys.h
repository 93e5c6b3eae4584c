#pragma once

#include <QString>

namespace tarvo::auth {

// The stored codes of the permission map {module: {right key: bool}}: the modules, then the rights of
// each. The permission catalogue lists them with their labels; every test of a right names it here.

inline const QString kSalesModule = QStringLiteral("satis");
inline const QString kProductsModule = QStringLiteral("urunler");
inline const QString kCustomersModule = QStringLiteral("musteriler");
inline const QString kSuppliersModule = QStringLiteral("firmalar");
inline const QString kReportsModule = QStringLiteral("raporlar");
inline const QString kAccountingModule = QStringLiteral("muhasebe");
inline const QString kRestaurantModule = QStringLiteral("restoran");
inline const QString kMobileModule = QStringLiteral("mobil");
inline const QString kAccountModule = QStringLiteral("hesap");

// satis
inline const QString kSellRight = QStringLiteral("satis_yapabilir");
inline const QString kDiscountRight = QStringLiteral("iskonto_uygulayabilir");
inline const QString kChangePriceRight = QStringLiteral("fiyat_degistirebilir");
inline const QString kRefundRight = QStringLiteral("iade_yapabilir");
inline const QString kSellOnCreditRight = QStringLiteral("veresiye_satabilir");

// urunler, musteriler and firmalar
inline const QString kSeeListRight = QStringLiteral("liste_gorebilir");

// urunler
inline const QString kAddProductRight = QStringLiteral("urun_ekleyebilir");
inline const QString kEditProductRight = QStringLiteral("urun_duzenleyebilir");
inline const QString kDeleteProductRight = QStringLiteral("urun_silebilir");
inline const QString kStockCountRight = QStringLiteral("stok_sayimi_yapabilir");

// musteriler
inline const QString kAddCustomerRight = QStringLiteral("musteri_ekleyebilir");
inline const QString kEditCustomerRight = QStringLiteral("musteri_duzenleyebilir");
inline const QString kDeleteCustomerRight = QStringLiteral("musteri_silebilir");
inline const QString kSeeCustomerDebtRight = QStringLiteral("borc_gorebilir");
inline const QString kCollectRight = QStringLiteral("tahsilat_yapabilir");

// firmalar
inline const QString kAddSupplierRight = QStringLiteral("tedarikci_ekleyebilir");
inline const QString kEditSupplierRight = QStringLiteral("tedarikci_duzenleyebilir");
inline const QString kPaySupplierRight = QStringLiteral("odeme_yapabilir");
inline const QString kPurchaseInvoiceRight = QStringLiteral("alis_faturasi_olusturabilir");

// raporlar
inline const QString kSeeReportsRight = QStringLiteral("rapor_gorebilir");
inline const QString kSalesReportRight = QStringLiteral("satis_raporu_gorebilir");
inline const QString kDashboardRight = QStringLiteral("dashboard_gorebilir");

// muhasebe
inline const QString kAddAccountingEntriesRight = QStringLiteral("gelir_gider_ekleyebilir");
inline const QString kCloseDayRight = QStringLiteral("gun_sonu_yapabilir");
inline const QString kDeleteAccountingEntriesRight = QStringLiteral("muhasebe_silebilir");

// restoran
inline const QString kWaiterModuleRight = QStringLiteral("garson_modulu_gorebilir");
inline const QString kApproveOrdersRight = QStringLiteral("siparis_onaylayabilir");
inline const QString kAddTableOrderRight = QStringLiteral("masa_siparis_ekleyebilir");
// Set, it takes a right away: the holder may not take table payments.
inline const QString kNoTablePaymentRight = QStringLiteral("masa_odeme_yapamaz");

// mobil
inline const QString kPhoneSellRight = QStringLiteral("mobil_satis_yapabilir");
inline const QString kOwnerDashboardRight = QStringLiteral("patron_paneli_gorebilir");

// hesap
inline const QString kFullAccessRight = QStringLiteral("yonetici_yetkisi");

} // namespace tarvo::auth
