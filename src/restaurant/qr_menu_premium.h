#pragma once

#include "restaurant/qr_menu_document.h"

#include <QCoroTask>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::restaurant {

// The trimmed text when it is "#" and six hexadecimal digits, else the fallback.
QString validMenuColor(const QString& text, const QString& fallback);

// Breakfast 08:00–12:00 with the Kahvaltı category, and the main menu 12:00–23:59.
QList<MenuSlot> defaultMenuSlots();

// What the premium card saves.
struct QrMenuPremiumValues {
    QString primary; // as typed; invalid colours fall back
    QString accent;
    QString hero;
    bool hideBranding = false;
    QString language; // "en", anything else counts as "tr"
    bool timeBasedMenu = false;
};

struct QrMenuPremiumStored {
    MenuTheme theme;
    QString locale;
    MenuSchedule schedule;
};

QCoro::Task<QrMenuPremiumStored> loadPremiumMenuSettings(data::DatabaseService& database);

// Stores the theme, the language and the schedule (keeping its time zone and its slots, or the two
// default slots when none are stored) in one transaction: all three or none. False when the write
// failed (logged).
QCoro::Task<bool> saveQrMenuPremiumSettings(data::DatabaseService& database, QrMenuPremiumValues values);

} // namespace tarvo::restaurant
