/*
 * Keeps the menu's slug and base address in memory and in the app settings, and reads and writes
 * the table list and the menu's product rows. The methods that deal with the slug, the address or
 * a stored list first wait for loadQrMenuSettings. After a wait, the cached slug and address are
 * written only when a QPointer shows that the object still exists. A saved table list is stored
 * first, then announced, then posted to the cloud in the background.
 */
#include "restaurant/qr_menu_settings.h"

#include "core/date_time_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::restaurant {

namespace {

const QString kSlugKey = QStringLiteral("qr_menu_slug");
const QString kBaseUrlKey = QStringLiteral("qr_menu_public_base_url");
const QString kTablesKey = QStringLiteral("qr_menu_tables");

// Carries both values out of one database read, so the reading lambda needs none of the object's
// members.
struct StoredMenuAddress {
    std::optional<QString> slug;
    std::optional<QString> baseUrl;
};

} // namespace

QrMenuSettings::QrMenuSettings(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QCoro::Task<> QrMenuSettings::loadQrMenuSettings()
{
    if (m_loaded)
        co_return;
    QPointer self(this);
    auto reading = m_services.database->readOr(
        QStringLiteral("QR menü ayarları okunurken hata: "), StoredMenuAddress(), [](data::Sql& sql) {
            return StoredMenuAddress { data::readAppSettingValue(sql, kSlugKey), data::readAppSettingValue(sql, kBaseUrlKey) };
        });
    const StoredMenuAddress stored = co_await reading;
    // m_loaded is tested again because two callers can both start a read. The slower one must not
    // put the stored values over a slug or address that was saved in the meantime.
    if (!self || m_loaded)
        co_return;
    // Only trimmed here; ensureMenuSlug and buildLiveMenuUrl slugify it when they use it.
    m_slug = stored.slug.value_or(QString()).trimmed();
    m_baseUrl = normaliseMenuBaseUrl(stored.baseUrl).value_or(kDefaultMenuBaseUrl);
    // Set after a failed read as well: the fallback then counts as empty settings and the read is
    // not repeated.
    m_loaded = true;
}

QCoro::Task<QString> QrMenuSettings::ensureMenuSlug(std::optional<QString> preferred)
{
    QPointer self(this);
    auto loading = loadQrMenuSettings();
    co_await loading;
    // A preferred text that is given but slugifies to nothing, such as "!!", goes on to the
    // company name and not to the saved slug.
    QString slug = slugifyMenuName(preferred.value_or(m_slug));
    if (slug.isEmpty()) {
        auto reading = m_services.database->readOr(QStringLiteral("Firma bilgisi okunurken hata: "),
            std::optional<QString>(), [](data::Sql& sql) -> std::optional<QString> {
                // Takes the row with the lowest id; no row and a NULL name both count as no
                // company name.
                const QVariant name = sql.scalar(QStringLiteral("SELECT my_company_name FROM company_info ORDER BY id LIMIT 1"));
                return name.isNull() ? std::nullopt : std::optional<QString>(name.toString());
            });
        const auto companyName = co_await reading;
        slug = slugFromCompanyName(companyName);
        // Also reached when the company name holds only symbols. A clock at 1700000000000 ms gives
        // "menu-1700000000000", which is already a valid slug.
        if (slug.isEmpty())
            slug = QStringLiteral("menu-") + QString::number(m_services.clock->now().toMSecsSinceEpoch());
    }
    if (self)
        m_slug = slug;
    // The outcome of the write is not passed on: the caller gets the slug even when it could not
    // be stored.
    auto saving = data::saveAppSetting(*m_services.database, kSlugKey, slug);
    co_await saving;
    co_return slug;
}

QCoro::Task<bool> QrMenuSettings::saveMenuSlug(QString text)
{
    QPointer self(this);
    // Loading has to finish before the new slug is set, or the load would replace it with the
    // stored one.
    auto loading = loadQrMenuSettings();
    co_await loading;
    QString slug = slugifyMenuName(text);
    if (slug.isNull())
        slug = QStringLiteral(""); // stored as an empty text: the table refuses a null one
    if (self)
        m_slug = slug;
    auto saving = data::saveAppSetting(*m_services.database, kSlugKey, slug);
    co_return co_await saving;
}

QCoro::Task<bool> QrMenuSettings::saveMenuBaseUrl(QString text)
{
    QPointer self(this);
    auto loading = loadQrMenuSettings();
    co_await loading;
    // An unusable address is replaced by the default, so true means that something was stored, not
    // that the typed address was kept.
    const QString baseUrl = normaliseMenuBaseUrl(text).value_or(kDefaultMenuBaseUrl);
    if (self)
        m_baseUrl = baseUrl;
    auto saving = data::saveAppSetting(*m_services.database, kBaseUrlKey, baseUrl);
    co_return co_await saving;
}

// The address is saved even when the slug failed, and false does not tell which of the two it was.
QCoro::Task<bool> QrMenuSettings::saveSlugAndBaseUrl(QString slugText, QString addressText)
{
    auto slugSaving = saveMenuSlug(std::move(slugText));
    const bool slugSaved = co_await slugSaving;
    auto addressSaving = saveMenuBaseUrl(std::move(addressText));
    const bool addressSaved = co_await addressSaving;
    co_return slugSaved && addressSaved;
}

// An empty list means that no usable tables are stored, none that the read failed. A caller that
// edits the list must stop on none, or it would write over tables it never saw.
QCoro::Task<std::optional<QList<RestaurantTable>>> QrMenuSettings::loadTables()
{
    QPointer self(this);
    auto loading = loadQrMenuSettings();
    co_await loading;
    auto reading = m_services.database->readOr(QStringLiteral("Masalar okunurken hata: "),
        std::optional<QList<RestaurantTable>>(), [](data::Sql& sql) -> std::optional<QList<RestaurantTable>> {
            return parseRestaurantTables(data::readAppSettingValue(sql, kTablesKey));
        });
    co_return co_await reading;
}

QCoro::Task<std::optional<QList<RestaurantTable>>> QrMenuSettings::saveTables(QList<RestaurantTable> tables)
{
    QPointer self(this);
    auto loading = loadQrMenuSettings();
    co_await loading;
    // Sorted before encoding, so the stored text and the returned list have the same order.
    sortRestaurantTables(tables);
    const QString text = encodeRestaurantTables(tables);
    auto saving = data::saveAppSetting(*m_services.database, kTablesKey, text);
    if (!co_await saving)
        co_return std::nullopt;
    // The write has succeeded by now, so the list is returned even though nobody is left to
    // notify.
    if (!self)
        co_return tables;
    if (m_services.notifyDataChanged)
        m_services.notifyDataChanged();
    // Comes after the write, so a listener that calls loadTables finds the new list.
    emit tablesChanged();
    // Not awaited: the post has its own time limit and nobody reads its result.
    publishTablesIfPrimary(text);
    co_return tables;
}

QCoro::Task<> QrMenuSettings::publishTablesIfPrimary(QString tablesJson)
{
    QPointer self(this);
    // Both callbacks are optional, and calling an empty std::function would throw.
    if (!m_services.pairedAsPrimary || !m_services.publish)
        co_return;
    auto checking = m_services.pairedAsPrimary();
    const bool primary = co_await checking;
    if (!self || !primary)
        co_return;
    auto posting = publishQrMenuTablesEvent(tablesJson);
    const cloud::BusinessEventPushResult posted = co_await posting;
    if (!posted.ok)
        platform::logFailure(QStringLiteral("QR menü masaları gönderilemedi: "), posted.message.value_or(QString()));
}

QCoro::Task<cloud::BusinessEventPushResult> QrMenuSettings::publishQrMenuTablesEvent(QString tablesJson)
{
    if (!m_services.publish)
        co_return cloud::BusinessEventPushResult { false, QStringLiteral("İşletme eşleştirmesi yok."), {}, {} };
    // The copy lives in this coroutine's frame, so the callable and its captures last until the
    // reply even when this object does not.
    BusinessEventPost post = m_services.publish;
    // tables_json holds the encoded list as one string, not as a nested array, so a reader has to
    // parse it separately.
    auto posting = post(QStringLiteral("qr_menu_tables_updated"),
        core::OrderedJson::object({ { QStringLiteral("tables_json"), tablesJson },
            { QStringLiteral("updated_at"), core::isoLocalText(m_services.clock->now()) } }),
        QString());
    co_return co_await posting;
}

// Filters in code because the category match needs inferCategory, which SQL cannot call. It uses
// neither slug nor address and so does not wait for the settings.
QCoro::Task<QList<QVariantMap>> QrMenuSettings::getMenuProducts(QStringList activeNames)
{
    auto reading = m_services.database->readOr(
        QStringLiteral("Ürünler getirilirken hata oluştu: "), QList<QVariantMap>(), [activeNames](data::Sql& sql) {
            QList<QVariantMap> products;
            for (const QVariantMap& row : sql.query(QStringLiteral("SELECT * FROM products ORDER BY id"))) {
                if (isMenuProduct(row, activeNames))
                    products.append(row);
            }
            return products;
        });
    co_return co_await reading;
}

} // namespace tarvo::restaurant
