/*
 * Reads three stored settings in one database read and turns them into the slug, link and table
 * count; a failed read gives a default QrMenuStatus.
 */
#include "mobile/qr_menu_status.h"

#include "data/app_settings.h"
#include "data/database_service.h"
#include "restaurant/qr_menu_records.h"

namespace tarvo::mobile {

QFuture<QrMenuStatus> loadQrMenuStatus(data::DatabaseService& database)
{
    return database.readOr(QStringLiteral("QR menü durumu okunurken hata oluştu: "), QrMenuStatus {}, [](data::Sql& sql) {
        QrMenuStatus status;
        status.slug = data::readAppSettingValue(sql, QStringLiteral("qr_menu_slug")).value_or(QString()).trimmed();
        // When normaliseMenuBaseUrl() yields no value, the default base stands in, so
        // buildLiveMenuUrl() has a base to work with in either case.
        const QString base = restaurant::normaliseMenuBaseUrl(data::readAppSettingValue(sql, QStringLiteral("qr_menu_public_base_url")))
                                 .value_or(restaurant::kDefaultMenuBaseUrl);
        status.menuLink = restaurant::buildLiveMenuUrl(base, status.slug);
        status.tableCount
            = int(restaurant::parseRestaurantTables(data::readAppSettingValue(sql, QStringLiteral("qr_menu_tables"))).size());
        return status;
    });
}

} // namespace tarvo::mobile
