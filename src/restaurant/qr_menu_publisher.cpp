/*
 * Publishes the restaurant's menu in two forms: a local HTML page and a catalogue posted to the
 * cloud. publishQrMenu runs the whole chain: settings and slug, company and products, the page
 * file, the slug's registration, then publishMenuCatalog, whose reply may bring table tokens to
 * store. A failed local step ends that run with an exception, while cloud trouble is put in the
 * result, logged or dropped. Both cloud posts require a configured cloud and a paired primary
 * register.
 */
#include "restaurant/qr_menu_publisher.h"

#include "catalog/category_service.h"
#include "catalog/product_images.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_edge.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/qr_menu_page.h"
#include "restaurant/qr_menu_settings.h"

#include <QCoroFuture>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrentRun>

#include <exception>
#include <stdexcept>

namespace tarvo::restaurant {

namespace {

// Pictures above this size stay off the menu: the catalogue carries each one twice.
constexpr qint64 kMaxMenuPictureBytes = 2 * 1024 * 1024;

// Expected refusals travel as a result with a message for the user, not as exceptions.
MenuCatalogPublishResult refused(const QString& message) { return { false, message }; }

} // namespace

MenuCatalogPublisher::MenuCatalogPublisher(Services services)
    : m_services(std::move(services))
{
}

// Gathers the catalogue in stages: categories, raw rows, selection, pictures, assembly. Selection
// precedes the pictures so that files are read just for products that will appear. Errors are not
// caught here; they pass to the caller.
QCoro::Task<core::OrderedJson> MenuCatalogPublisher::buildMenuCatalog(QString slug)
{
    // Must finish before the two name lists are taken below, because those calls do not wait for
    // loading.
    auto categoriesLoading = m_services.categories->ensureCategoriesLoaded();
    co_await categoriesLoading;
    const QStringList activeNames = m_services.categories->activeCategoryNames();
    const QStringList allNames = m_services.categories->allCategoryNames();
    // The mode callback may be unset, which counts as not being in restaurant mode.
    const bool restaurantMode = m_services.restaurantMode && m_services.restaurantMode();
    auto reading = m_services.database->read([](data::Sql& sql) { return readMenuCatalogSource(sql); });
    const MenuCatalogSource source = co_await reading;
    const QList<MenuCatalogProduct> products = selectMenuCatalogProducts(source, activeNames, allNames, restaurantMode);
    const QStringList paths = menuCatalogImagePaths(products);
    QMap<QString, QString> images;
    if (!paths.isEmpty()) {
        const catalog::ProductImageFiles files(m_services.dataFolder);
        // Reading and encoding the pictures runs on a pool thread, with the file helper and the
        // paths captured by value so that the job does not touch this object.
        auto loading = QtConcurrent::run([files, paths] { return files.loadImagesAsBase64(paths, kMaxMenuPictureBytes); });
        images = co_await loading;
    }
    co_return assembleMenuCatalog(slug, source, products, activeNames, images);
}

// Checks the conditions one by one and returns a refusal at the first that fails, before anything
// is posted. Exceptions from these first steps are not caught here, as the try block starts later;
// autoPublishQrMenu and publishQrMenu each catch them around their call.
QCoro::Task<MenuCatalogPublishResult> MenuCatalogPublisher::publishMenuCatalog(std::optional<QString> preferredSlug)
{
    cloud::CloudClient& client = m_services.edge->client();
    if (!client.isCloudConfigured())
        co_return refused(QStringLiteral("Supabase yapılandırılmamış."));
    auto pairingLoading = cloud::loadBusinessSyncSettings(*m_services.preferences, *m_services.pairing);
    co_await pairingLoading;
    if (!m_services.pairing->paired())
        co_return refused(QStringLiteral("İşletme bağlantısı yok. Ayarlar → Bulut Hesabı."));
    if (!m_services.pairing->isPrimaryRegister())
        co_return refused(QStringLiteral("Menü yalnızca ana kasadan yayınlanır."));
    const std::optional<QUrl> url = client.edgeFunctionUrl(QStringLiteral("qr-menu-publish"));
    if (!url)
        co_return refused(QStringLiteral("Menü yayın endpoint yapılandırılmamış."));
    auto settingsLoading = m_services.settings->loadQrMenuSettings();
    co_await settingsLoading;
    // From here on the slug that ensureMenuSlug returns is used, not the preferred one, so the
    // catalogue and the request body name the same menu.
    auto ensuring = m_services.settings->ensureMenuSlug(preferredSlug);
    const QString slug = co_await ensuring;
    auto building = buildMenuCatalog(slug);
    const core::OrderedJson catalogue = co_await building;
    auto idReading = cloud::readSyncBusinessId(*m_services.preferences);
    const std::optional<QString> businessId = co_await idReading;
    if (!businessId || businessId->isEmpty())
        co_return refused(QStringLiteral("İşletme kimliği bulunamadı."));

    try {
        auto basing = m_services.edge->cloudRequestBase();
        core::OrderedJson body = co_await basing;
        body.insert(QStringLiteral("business_id"), *businessId);
        body.insert(QStringLiteral("slug"), slug);
        // The catalogue's members are placed at the top level of the body, beside the business id
        // and the slug, not nested under a key of their own.
        for (const core::OrderedJson::Member& member : catalogue.members())
            body.insert(member.key, member.value);
        auto heading = m_services.edge->edgeHeaders();
        cloud::HttpHeaders headers = co_await heading;
        auto posting = client.httpPostOnce(*url, body.toCompactJson(), std::move(headers), m_services.publishTimeout);
        const cloud::CloudReply reply = co_await posting;
        // The reply is parsed whatever its status, because a refusal's own message is read from it
        // further down. A body that is not a JSON object, such as a gateway's HTML page with
        // status 502, is refused with the status in the text.
        const QJsonDocument document = QJsonDocument::fromJson(reply.text().toUtf8());
        if (!document.isObject())
            co_return refused(QStringLiteral("Sunucu yanıtı okunamadı (%1).").arg(reply.status));
        const QJsonObject object = document.object();
        const QJsonValue success = object.value(QStringLiteral("success"));
        // Both signs are needed: a status below 400 and a real boolean true. A reply of 200 with
        // success as the text "true" or the number 1 still counts as a refusal.
        if (reply.status < 400 && success.isBool() && success.toBool()) {
            // Success is reported only after the tokens are stored. If that fails, the exception
            // goes to the catch below and the caller gets a refusal, even though the cloud has
            // already accepted the menu.
            auto applying = applyPublishedTableTokens(object);
            if (!co_await applying)
                throw std::runtime_error("masa anahtarları kaydedilemedi");
            co_return MenuCatalogPublishResult { true, QStringLiteral("Menü buluta yayınlandı.") };
        }
        // A missing or null message is replaced by a general one with the status, for example
        // "(422)"; otherwise the server's own text is passed on.
        const QJsonValue message = object.value(QStringLiteral("message"));
        if (message.isUndefined() || message.isNull())
            co_return refused(QStringLiteral("Menü yayını başarısız (%1).").arg(reply.status));
        co_return refused(cloud::jsonValueText(message));
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("MenuCatalogPublisher: "), error);
        co_return refused(QString::fromUtf8(cloud::kConnectionErrorPrefix) + QString::fromUtf8(error.what()));
    }
}

// Returns true also when there is nothing to apply: no list, no local tables or no usable token.
// False means that the tables could not be loaded or saved.
QCoro::Task<bool> MenuCatalogPublisher::applyPublishedTableTokens(QJsonObject reply)
{
    const QJsonValue list = reply.value(QStringLiteral("tables"));
    if (!list.isArray() || list.toArray().isEmpty())
        co_return true;
    auto loading = m_services.settings->loadTables();
    const std::optional<QList<RestaurantTable>> loaded = co_await loading;
    if (!loaded)
        co_return false;
    if (loaded->isEmpty())
        co_return true;
    // Tokens are collected by table id; when the reply repeats an id, the later entry wins.
    QHash<QString, QString> tokens;
    for (const QJsonValue& item : list.toArray()) {
        if (!item.isObject())
            continue;
        const QString id = cloud::jsonValueText(item.toObject().value(QStringLiteral("id"))).trimmed();
        const QString token = cloud::jsonValueText(item.toObject().value(QStringLiteral("table_token"))).trimmed();
        // The word "null" is refused as an id or a token, so it can never replace a table's token.
        if (!id.isEmpty() && !token.isEmpty() && id != QStringLiteral("null") && token != QStringLiteral("null"))
            tokens.insert(id, token);
    }
    if (tokens.isEmpty())
        co_return true;
    // Works on a copy and saves the full list. Tables the reply does not mention keep their
    // present token, and ids unknown here are ignored.
    QList<RestaurantTable> tables = *loaded;
    for (RestaurantTable& table : tables) {
        if (tokens.contains(table.id))
            table = table.withToken(tokens.value(table.id));
    }
    auto saving = m_services.settings->saveTables(std::move(tables));
    const std::optional<QList<RestaurantTable>> saved = co_await saving;
    co_return saved.has_value();
}

// For callers that need no outcome: a refusal is discarded without a trace, and an exception is
// logged instead of being passed on.
QCoro::Task<> MenuCatalogPublisher::autoPublishQrMenu()
{
    try {
        auto publishing = publishMenuCatalog();
        co_await publishing;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("MenuCatalogPublisher: "), error);
    }
}

QString MenuCatalogPublisher::writeQrMenuHtml(const QString& dataFolder, const QString& slug, const QString& html)
{
    // The slug names a folder: only the slug alphabet may reach the path.
    static const QRegularExpression slugForm(QStringLiteral("^[a-z0-9-]+$"));
    if (!slugForm.match(slug).hasMatch() || slug.contains(QStringLiteral("..")))
        throw std::runtime_error("Menü adresi klasör adı olamaz");
    // The slug "demo-cafe" leads to demo-cafe/qr_menu/index.html under the data folder. "Cafe",
    // "a/b" and an empty slug have already been rejected above.
    const QString folder = QDir(dataFolder).filePath(slug + QStringLiteral("/qr_menu"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder).toStdString());
    const QString path = QDir(folder).filePath(QStringLiteral("index.html"));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the previous page whole. The write call's result need not be tested, since commit
    // fails after an earlier write error.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Dosya yazılamadı: %1").arg(file.errorString()).toStdString());
    file.write(html.toUtf8());
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Dosya yazılamadı: %1").arg(file.errorString()).toStdString());
    return QDir::cleanPath(path);
}

// A best-effort reservation: unmet conditions, refusals and standard exceptions all end it
// silently, so publishQrMenu can await it without a try block. The slug is taken by value because
// it is changed here and must outlive the suspensions.
QCoro::Task<> MenuCatalogPublisher::registerMenuSlugIfPrimary(QString slug)
{
    try {
        cloud::CloudClient& client = m_services.edge->client();
        if (!client.isCloudConfigured())
            co_return;
        auto pairingLoading = cloud::loadBusinessSyncSettings(*m_services.preferences, *m_services.pairing);
        co_await pairingLoading;
        const std::optional<QUrl> url = client.edgeFunctionUrl(QStringLiteral("qr-menu-register"));
        if (!m_services.pairing->paired() || !m_services.pairing->isPrimaryRegister() || !url)
            co_return;
        // Normalised before the empty check, so blanks alone send nothing and " Demo " is
        // registered as "demo".
        slug = slug.trimmed().toLower();
        if (slug.isEmpty())
            co_return;
        auto idReading = cloud::readSyncBusinessId(*m_services.preferences);
        const std::optional<QString> businessId = co_await idReading;
        if (!businessId || businessId->isEmpty())
            co_return;
        auto basing = m_services.edge->cloudRequestBase();
        core::OrderedJson body = co_await basing;
        body.insert(QStringLiteral("business_id"), *businessId);
        body.insert(QStringLiteral("slug"), slug);
        auto heading = m_services.edge->edgeHeaders();
        cloud::HttpHeaders headers = co_await heading;
        auto posting = client.httpPostOnce(*url, body.toCompactJson(), std::move(headers), m_services.registerTimeout);
        co_await posting; // a refusal (status above 399) is dropped like any other failure
    } catch (const std::exception&) {
        // The reservation is repeated by the next publish; the page and the catalogue do not wait for it.
    }
}

// Exceptions from the local steps reach the caller. The cloud part cannot fail the run with a
// standard exception, and its outcome is read from published and cloudMessage.
QCoro::Task<QrMenuPublishResult> MenuCatalogPublisher::publishQrMenu()
{
    auto settingsLoading = m_services.settings->loadQrMenuSettings();
    co_await settingsLoading;
    auto ensuring = m_services.settings->ensureMenuSlug();
    const QString slug = co_await ensuring;
    auto categoriesLoading = m_services.categories->ensureCategoriesLoaded();
    co_await categoriesLoading;
    const QStringList activeNames = m_services.categories->activeCategoryNames();
    // The row with the lowest id is used. With no row at all, the page gets the default title and
    // neither address nor phone.
    auto companyReading = m_services.database->read([](data::Sql& sql) {
        return sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1"));
    });
    const std::optional<QVariantMap> company = co_await companyReading;
    auto productsReading = m_services.settings->getMenuProducts(activeNames);
    const QList<QVariantMap> products = co_await productsReading;

    QrMenuPageInput page;
    const QVariant name = company ? company->value(QStringLiteral("my_company_name")) : QVariant();
    // Only a null name gets the default title; a stored empty name stays empty.
    page.title = name.isNull() ? QStringLiteral("Tarvo Menü") : name.toString();
    // A missing company row, a missing column and a NULL value all give nullopt.
    const auto optionalText = [&](const char* key) -> std::optional<QString> {
        const QVariant value = company ? company->value(QLatin1String(key)) : QVariant();
        return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
    };
    page.address = optionalText("address");
    page.phone = optionalText("phone");
    page.slug = slug;
    // Without this address the page is still written, but its cart refuses to send orders.
    if (const std::optional<QUrl> orderUrl = m_services.edge->client().edgeFunctionUrl(QStringLiteral("qr-order-submit")))
        page.orderUrl = orderUrl->toString();
    // Grouping comes first, because the category order is worked out from the groups.
    page.productsByCategory = groupMenuProductsByCategory(products, activeNames);
    page.categoryNames = orderedMenuCategories(page.productsByCategory, activeNames);
    page.menuProducts = products;
    const QString html = buildQrMenuHtml(page, m_services.clock->now());
    // This local copy lets the job capture the folder by value instead of reaching through this
    // object from another thread.
    const QString dataFolder = m_services.dataFolder;
    // The file is written beside the UI thread; its error comes back as text, not as a thrown value.
    auto writing = QtConcurrent::run([dataFolder, slug, html]() -> std::pair<QString, QString> {
        try {
            return { writeQrMenuHtml(dataFolder, slug, html), QString() };
        } catch (const std::exception& error) {
            return { QString(), QString::fromUtf8(error.what()) };
        }
    });

    QrMenuPublishResult result;
    result.slug = slug;
    const auto [htmlPath, writeError] = co_await writing;
    // An error text means the page was not written. It becomes an exception here, before any cloud
    // step, so a menu whose local page failed is not published by this run.
    if (!writeError.isEmpty())
        throw std::runtime_error(writeError.toStdString());
    result.htmlPath = htmlPath;
    result.productCount = int(products.size());
    // Only groups with products are counted, matching the sections the page shows: groups of 3, 0
    // and 2 rows give 2.
    for (const auto& [category, rows] : page.productsByCategory) {
        if (!rows.isEmpty())
            ++result.categoryCount;
    }

    // Awaited before the catalogue is posted, so the two requests do not overlap.
    auto registering = registerMenuSlugIfPrimary(slug);
    co_await registering;
    if (m_services.edge->client().isCloudConfigured()) {
        try {
            // Passing the slug on as the preferred one asks for the catalogue to be published
            // under the same name as the page just written.
            auto publishing = publishMenuCatalog(slug);
            const MenuCatalogPublishResult cloudResult = co_await publishing;
            result.published = cloudResult.success;
            result.cloudMessage = cloudResult.message;
        } catch (const std::exception& error) {
            platform::logFailure(QStringLiteral("Bulut menü yayını atlandı: "), error);
        }
    }
    // Built whether or not the cloud publish succeeded, so a caller must look at published before
    // treating the address as live.
    result.liveUrl = buildLiveMenuUrl(m_services.settings->baseUrl(), slug);
    co_return result;
}

} // namespace tarvo::restaurant
