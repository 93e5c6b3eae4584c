/*
 * Loads and stores the settings of the premium menu: colours, language and time-based schedule.
 * Typed values are normalised before the write, so a bad colour or language is replaced, not
 * reported. The stored schedule is merged, not overwritten, because the caller supplies nothing
 * but its on/off switch.
 */
#include "restaurant/qr_menu_premium.h"

#include "data/app_settings.h"
#include "data/database_service.h"

#include <QCoroFuture>
#include <QRegularExpression>

namespace tarvo::restaurant {

QString validMenuColor(const QString& text, const QString& fallback)
{
    // The text is trimmed before matching, so " #1565C0 " is accepted, while the short form "#fff"
    // gets the fallback. The fallback itself is not checked.
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString trimmed = text.trimmed();
    return colour.match(trimmed).hasMatch() ? trimmed : fallback;
}

QList<MenuSlot> defaultMenuSlots()
{
    MenuSlot breakfast;
    breakfast.id = QStringLiteral("breakfast");
    breakfast.labelTr = QStringLiteral("Kahvaltı");
    breakfast.labelEn = QStringLiteral("Breakfast");
    breakfast.start = QStringLiteral("08:00");
    breakfast.end = QStringLiteral("12:00");
    breakfast.categories = { QStringLiteral("Kahvaltı") };
    MenuSlot allDay;
    allDay.id = QStringLiteral("allday");
    allDay.labelTr = QStringLiteral("Ana Menü");
    allDay.labelEn = QStringLiteral("Main Menu");
    allDay.start = QStringLiteral("12:00");
    allDay.end = QStringLiteral("23:59");
    return { breakfast, allDay };
}

QCoro::Task<QrMenuPremiumStored> loadPremiumMenuSettings(data::DatabaseService& database)
{
    auto reading = database.readOr(QStringLiteral("Premium menü ayarları okunurken hata: "), QrMenuPremiumStored { {}, QStringLiteral("tr"), {} },
        [](data::Sql& sql) { return QrMenuPremiumStored { readMenuTheme(sql), readMenuDefaultLocale(sql), readMenuSchedule(sql) }; });
    co_return co_await reading;
}

QCoro::Task<bool> saveQrMenuPremiumSettings(data::DatabaseService& database, QrMenuPremiumValues values)
{
    MenuTheme theme;
    theme.primary = validMenuColor(values.primary, MenuTheme::kPrimary);
    theme.accent = validMenuColor(values.accent, MenuTheme::kAccent);
    theme.hero = validMenuColor(values.hero, MenuTheme::kHero);
    theme.hideBranding = values.hideBranding;
    const QString locale = values.language == QStringLiteral("en") ? QStringLiteral("en") : QStringLiteral("tr");
    const bool enabled = values.timeBasedMenu;
    // The job captures copies of the normalised values, so it does not depend on this coroutine's
    // locals.
    auto writing = database.runOr(QStringLiteral("Premium menü ayarları kaydedilirken hata: "), false, [theme, locale, enabled](data::Sql& sql) {
        sql.transaction([&] {
            data::writeAppSetting(sql, kMenuThemeKey, theme.toJson().toCompactJsonText());
            data::writeAppSetting(sql, kMenuLocaleKey, locale);
            // Read inside the transaction, so the time zone and slots written back are the ones
            // just stored. Empty slots are filled even when the schedule is being switched off.
            MenuSchedule schedule = readMenuSchedule(sql);
            schedule.enabled = enabled;
            if (schedule.menuSlots.isEmpty())
                schedule.menuSlots = defaultMenuSlots();
            data::writeAppSetting(sql, kMenuScheduleKey, schedule.toJson().toCompactJsonText());
        });
        // Reached only if the transaction did not throw; otherwise the false passed above stands.
        return true;
    });
    co_return co_await writing;
}

} // namespace tarvo::restaurant
