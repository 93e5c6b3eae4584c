#pragma once

#include <QFuture>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::mobile {

// What the phone shows of the register's QR menu.
struct QrMenuStatus {
    QString slug;
    QString menuLink; // empty without a slug
    int tableCount = 0;
};

// The stored slug, base address and table list, read afresh on every call (the phone only follows
// what the register publishes); a failed read shows as no menu.
QFuture<QrMenuStatus> loadQrMenuStatus(data::DatabaseService& database);

} // namespace tarvo::mobile
