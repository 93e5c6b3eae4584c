#include "mobile/qr_menu_status.h"

#include "data/app_settings.h"
#include "data/database_service.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo::mobile {

namespace {

QString normalizedSlug(const QString& slug)
{
    QString text = slug.trimmed();
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString buildLiveMenuUrl(const QString& baseUrl, const QString& slug)
{
    const QString normalized = normalizedSlug(slug);
    if (normalized.isEmpty())
        return {};
    QString base = baseUrl.trimmed();
    if (base.isEmpty())
        base = kDefaultQrMenuBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + normalized;
}

int countQrMenuTables(const QString& tablesJson)
{
    const QJsonDocument document = QJsonDocument::fromJson(tablesJson.toUtf8());
    return document.isArray() ? int(document.array().size()) : 0;
}

QFuture<QrMenuStatus> loadQrMenuStatus(data::DatabaseService& database)
{
    return database.readOr(QStringLiteral("QR menü durumu okunurken hata oluştu: "), QrMenuStatus {}, [](data::Sql& sql) {
        QrMenuStatus status;
        status.slug = data::readAppSettingValue(sql, QStringLiteral("qr_menu_slug")).value_or(QString()).trimmed();
        const QString base = data::readAppSettingValue(sql, QStringLiteral("qr_menu_public_base_url")).value_or(QString());
        status.menuLink = buildLiveMenuUrl(base, status.slug);
        status.tableCount = countQrMenuTables(data::readAppSettingValue(sql, QStringLiteral("qr_menu_tables")).value_or(QString()));
        return status;
    });
}

} // namespace tarvo::mobile
