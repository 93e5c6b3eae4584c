#pragma once

#include <QFuture>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::mobile {

// The public menu host used while the register has stored no address of its own.
inline const QString kDefaultQrMenuBaseUrl = QStringLiteral("https://menu.tarvo.com.tr");

// What the phone shows of the register's QR menu.
struct QrMenuStatus {
    QString slug;
    QString menuLink; // empty without a slug
    int tableCount = 0;
};

// The public address of a menu: the base without its trailing "/", then "/" and the slug; empty
// when the slug is.
QString buildLiveMenuUrl(const QString& baseUrl, const QString& slug);
// The number of tables in the stored list (a JSON array); 0 for anything else.
int countQrMenuTables(const QString& tablesJson);

// The stored slug, base address and table list; a failed read shows as no menu.
QFuture<QrMenuStatus> loadQrMenuStatus(data::DatabaseService& database);

} // namespace tarvo::mobile
