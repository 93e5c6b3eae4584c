/*
 * Writes menu rows straight into a test database, has the publisher build the catalogue from them
 * and checks the JSON that comes out. Tests put categories, products and settings in first and
 * then call catalogue(), which reads whatever is stored at that moment. One test compares the
 * document as text, which pins the key order; the others mostly parse it and look at single
 * values. The picture test also puts real files on disk, since the outcome there depends on their
 * bytes and location as well as on the stored path.
 */
#include "qr_menu_fixture.h"

#include "restaurant/qr_menu_document.h"

#include <QDir>
#include <QFile>

namespace tarvo::test {
namespace {

class QrMenuDocument : public QrMenuFixture {
protected:
    // The base step comes first because it makes sure of the name_en column that addCategory
    // fills. The useCloud call with an empty address is still needed: it creates the publisher,
    // and catalogue() would otherwise call through a null pointer.
    void SetUp() override
    {
        QrMenuFixture::SetUp();
        useCloud({});
    }
    // Builds one placeholder per value, so five values give "?,?,?,?,?". The column text must name
    // as many columns as there are values, in the same order. The returned number serves as the
    // product's id when options are attached to it.
    qint64 product(const QString& columns, const QVariantList& values)
    {
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks.append(QStringLiteral("?"));
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (%1) VALUES (%2)").arg(columns, marks.join(QLatin1Char(','))), values);
        });
    }
    core::OrderedJson catalogue(const QString& slug = QStringLiteral("kafe")) { return await(publisher->buildMenuCatalog(slug)); }
};

// The whole document of a small menu, byte for byte: the key order, which rows make it (no name, an
// inactive category, show_in_menu 0, a retail product in restaurant mode), availability by tracked
// and untracked stock, the catalogue order, allergens from a list text and a JSON text, the tables
// without their tokens, stored theme and schedule read leniently, and every category in
// category_i18n, inactive ones too.
TEST_F(QrMenuDocument, TheDocumentOfASmallMenu)
{
    // The spaces around the English name are there to be trimmed: category_i18n is expected to
    // hold "Breakfast".
    addCategory(QStringLiteral("Kahvaltı"), 0, true, QStringLiteral(" Breakfast "));
    addCategory(QStringLiteral("İçecekler"), 1);
    addCategory(QStringLiteral("Tatlılar"), 2, false, QStringLiteral("Desserts"));
    // Active but without a product, so it is expected in category_i18n and not in the categories
    // list.
    addCategory(QStringLiteral("Boş"), 3);
    const QString columns = QStringLiteral("id, name, category, price, stock, is_stock_tracked, product_type, is_featured, "
                                           "menu_sort_order, allergens_json, name_en, menu_description, unit_type, kitchen_station, show_in_menu");
    // Stock 0 with tracking on gives available false. The list text "Gluten, Süt" is split at the
    // comma and each part trimmed, giving two allergens.
    product(columns, { 1, QStringLiteral("  Menemen "), QStringLiteral("Kahvaltı"), 120.5, 0, 1, QStringLiteral("food"), 0, 2,
                         QStringLiteral("Gluten, Süt"), QVariant(), QVariant(), QStringLiteral("Adet"), QStringLiteral("general"), 1 });
    // Stock -3 does not matter here because tracking is off, so the product is available. The
    // blank entry in the JSON allergen list is dropped. Being featured puts it first, although its
    // menu_sort_order 9 is the highest and its category comes second.
    product(columns, { 2, QStringLiteral("Ayran"), QStringLiteral("İçecekler"), 15.0, -3, 0, QStringLiteral("drink"), 1, 9,
                         QStringLiteral(R"(["Süt"," "])"), QStringLiteral(" Ayran drink "), QStringLiteral(" Soğuk "), QStringLiteral("Bardak"),
                         QStringLiteral("bar"), 1 });
    product(columns, { 3, QStringLiteral("  "), QStringLiteral("Kahvaltı"), 5, 5, 1, QStringLiteral("food"), 0, 0, QVariant(), QVariant(),
                         QVariant(), QStringLiteral("Adet"), QStringLiteral("general"), 1 });
    product(columns, { 4, QStringLiteral("Baklava"), QStringLiteral("Tatlılar"), 90, 5, 1, QStringLiteral("food"), 0, 0, QVariant(),
                         QVariant(), QVariant(), QStringLiteral("Adet"), QStringLiteral("general"), 1 });
    product(columns, { 5, QStringLiteral("Çay"), QStringLiteral("İçecekler"), 10, 5, 1, QStringLiteral("drink"), 0, 0, QVariant(),
                         QVariant(), QVariant(), QStringLiteral("Adet"), QStringLiteral("general"), 0 });
    // Leaves product_type to the column's default. This is the row that restaurant mode keeps out
    // and that appears once the mode is off.
    product(QStringLiteral("id, name, category, price, stock"), { 6, QStringLiteral("Su"), QStringLiteral("İçecekler"), 5, 10 });
    // Shares category and menu_sort_order 2 with product 1, so the two tie on both and Menemen is
    // expected first.
    product(columns, { 7, QStringLiteral("Simit"), QStringLiteral("Kahvaltı"), 10, 5, 1, QStringLiteral("food"), 0, 2, QVariant(),
                         QVariant(), QVariant(), QStringLiteral("Adet"), QStringLiteral("grill"), 1 });
    // The second table has its sort_order as the text "1", which must come out as the number 1.
    setTables(QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0,"table_token":"tk1"},{"id":"2","name":"Bahçe","sort_order":"1"}])"));
    // The number 1 does not count as true, so hide_branding comes out false. The colours that are
    // not stored, accent and hero, are filled with defaults.
    setSetting(QStringLiteral("qr_menu_theme"), QStringLiteral(R"({"primary":"#000000","hide_branding":1})"));
    // The numbers 7 and 1 become the texts "7" and "1", the empty category is dropped, and so is
    // the slot "no", which is not an object. Enabled as the number 1 reads as false, and the
    // absent labels, end and timezone get defaults.
    setSetting(QStringLiteral("qr_menu_schedules"), QStringLiteral(R"({"enabled":1,"slots":[{"id":"x","start":7,"categories":[1,"","Tatlı"]},"no"]})"));
    setSetting(QStringLiteral("qr_menu_default_locale"), QStringLiteral(" EN "));

    core::OrderedJson document = catalogue();
    // The option keys must be present, but their content is checked in the next test, so they are
    // taken out to keep the expected text to the rest.
    for (const char* key : { "modifier_groups", "modifier_options", "product_modifier_groups" }) {
        ASSERT_TRUE(document.contains(QLatin1String(key)));
        document.remove(QLatin1String(key));
    }
    // No company row is added in this test, so the name is the fallback "Tarvo Menü" while address
    // and phone are null.
    const QString expected = QStringLiteral(
        R"({"slug":"kafe","company_name":"Tarvo Menü","address":null,"phone":null,"categories":["Kahvaltı","İçecekler"],"products":[)"
        R"({"id":2,"name":"Ayran","name_en":"Ayran drink","menu_description":"Soğuk","menu_description_en":null,"allergens":["Süt"],"kitchen_station":"bar","category":"İçecekler","price":15,"unit_type":"Bardak","product_type":"drink","available":true,"is_featured":true,"menu_sort_order":9,"image_path":null},)"
        R"({"id":1,"name":"Menemen","name_en":null,"menu_description":null,"menu_description_en":null,"allergens":["Gluten","Süt"],"kitchen_station":"general","category":"Kahvaltı","price":120.5,"unit_type":"Adet","product_type":"food","available":false,"is_featured":false,"menu_sort_order":2,"image_path":null},)"
        R"({"id":7,"name":"Simit","name_en":null,"menu_description":null,"menu_description_en":null,"allergens":[],"kitchen_station":"grill","category":"Kahvaltı","price":10,"unit_type":"Adet","product_type":"food","available":true,"is_featured":false,"menu_sort_order":2,"image_path":null}],)"
        R"("product_images":{},"tables":[{"id":"1","name":"Masa 1","sort_order":0},{"id":"2","name":"Bahçe","sort_order":1}],)"
        R"("theme":{"primary":"#000000","accent":"#ff6f00","hero":"#0f172a","hide_branding":false},)"
        R"("menu_settings":{"default_locale":"en","schedules":{"enabled":false,"timezone":"Europe/Istanbul","slots":[{"id":"x","label_tr":"Menü","label_en":"Menu","start":"7","end":"23:59","categories":["1","Tatlı"]}]},)"
        R"("category_i18n":{"Kahvaltı":{"tr":"Kahvaltı","en":"Breakfast"},"İçecekler":{"tr":"İçecekler"},"Tatlılar":{"tr":"Tatlılar","en":"Desserts"},"Boş":{"tr":"Boş"}}}})");
    // Compared as text because a parsed QJsonObject sorts its keys and would hide a change in
    // their order.
    EXPECT_EQ(document.toCompactJsonText(), expected);

    // Outside restaurant mode the retail product is on the menu too.
    restaurantMode = false;
    // The publisher asks for the mode through a lambda, so changing the member is enough and no
    // new publisher is needed.
    const QJsonArray products = jsonObject(catalogue()).value(QStringLiteral("products")).toArray();
    ASSERT_EQ(products.size(), 4);
    // Su lands after the featured Ayran and ahead of the two products with menu_sort_order 2.
    EXPECT_EQ(products[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Su"));
}

// The company row's texts, and the option groups: active ones only, every column in table order.
TEST_F(QrMenuDocument, CompanyAndOptionGroups)
{
    addCategory(QStringLiteral("Kahvaltı"), 0);
    // The name is empty text and the phone is NULL, to tell the two apart: a stored empty name
    // stays empty instead of turning into the fallback, while NULL becomes a JSON null.
    exec(QStringLiteral("INSERT INTO company_info (id, my_company_name, address, phone) VALUES (1, '', 'Moda Cad. 5', NULL)"));
    const qint64 simit = product(QStringLiteral("name, category, price, stock, product_type"),
        { QStringLiteral("Simit"), QStringLiteral("Kahvaltı"), 10, 5, QStringLiteral("food") });
    const qint64 option = addOption(simit, QStringLiteral("Peynir"), 5);
    // Added after addOption, so that the first group id belongs to the active group. The inactive
    // option below goes into group 1 and must therefore be left out for its own flag, not for its
    // group's.
    exec(QStringLiteral("INSERT INTO modifier_groups (name, is_active) VALUES ('Eski', 0)"));
    exec(QStringLiteral("INSERT INTO modifier_options (group_id, name, is_active) VALUES (1, 'Kapalı', 0)"));

    const QJsonObject document = jsonObject(catalogue());
    EXPECT_EQ(document.value(QStringLiteral("company_name")), QJsonValue(QString()));
    EXPECT_EQ(document.value(QStringLiteral("address")), QJsonValue(QStringLiteral("Moda Cad. 5")));
    EXPECT_TRUE(document.value(QStringLiteral("phone")).isNull());
    const QJsonArray groups = document.value(QStringLiteral("modifier_groups")).toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ekstra"));
    const QJsonArray options = document.value(QStringLiteral("modifier_options")).toArray();
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].toObject().value(QStringLiteral("id")).toInteger(), option);
    EXPECT_EQ(options[0].toObject().value(QStringLiteral("price_delta")).toDouble(), 5);
    EXPECT_EQ(document.value(QStringLiteral("product_modifier_groups")).toArray().size(), 1);
    // The columns in their table order, not sorted by name.
    const core::OrderedJson ordered = catalogue();
    // The pointer leads into the catalogue held in the local above, which has to outlive it. A
    // QJsonObject could not show the column order, since it sorts its keys.
    const core::OrderedJson* firstGroup = ordered.find(QStringLiteral("modifier_groups"));
    ASSERT_NE(firstGroup, nullptr);
    EXPECT_EQ(firstGroup->elements().at(0).keys().value(0), QStringLiteral("id"));
    EXPECT_EQ(firstGroup->elements().at(0).keys().value(1), QStringLiteral("name"));
}

// Pictures come only from the picture folder, only real JPEG, PNG or WebP data, at most 2 MiB; each
// travels as a JPEG data URL in product_images and in its product.
TEST_F(QrMenuDocument, PicturesAreConfinedAndChecked)
{
    addCategory(QStringLiteral("Kahvaltı"), 0);
    const QString data = folders.dataFolder();
    ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("product_images")));
    // Only the eight signature bytes are real PNG; the rest is filler. That this is carried shows
    // that the leading bytes decide and that the picture is not decoded in full.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
    // A failed ASSERT leaves only this lambda, so the test is marked as failed but runs on. The
    // file is flushed and closed when it goes out of scope.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(data + QStringLiteral("/product_images/1.jpg"), png); // a PNG named .jpg
    write(data + QStringLiteral("/product_images/2.png"), "not a picture at all");
    // The signature is right and the size is 3 MiB plus 8 bytes, so the size limit alone keeps it
    // out.
    write(data + QStringLiteral("/product_images/3.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3 * 1024 * 1024, 'b'));
    write(data + QStringLiteral("/product_images/4.png"), png);
    write(data + QStringLiteral("/outside.png"), png);
    const QString elsewhere = folders.root() + QStringLiteral("/elsewhere.png");
    write(elsewhere, png);
    // The link lies in the picture folder but its target does not, so checking the path text alone
    // would let it through.
    ASSERT_TRUE(QFile::link(elsewhere, data + QStringLiteral("/product_images/5.png")));

    // The path is both the stored image_path and the key expected in product_images.
    struct Case {
        QString path;
        bool carried;
    };
    const QList<Case> cases {
        { QStringLiteral("product_images/1.jpg"), true },
        { QStringLiteral("product_images/2.png"), false },
        { QStringLiteral("product_images/3.png"), false },
        { QStringLiteral("product_images\\4.png"), true },
        { QStringLiteral("../outside.png"), false },
        { QStringLiteral("outside.png"), false },
        { elsewhere, false },
        { QStringLiteral("product_images/5.png"), false },
        { QStringLiteral("product_images/missing.png"), false },
    };
    for (const Case& c : cases)
        product(QStringLiteral("name, category, price, stock, product_type, image_path"),
            { QStringLiteral("Ürün ") + c.path, QStringLiteral("Kahvaltı"), 1, 1, QStringLiteral("food"), c.path });

    const QJsonObject document = jsonObject(catalogue());
    const QJsonObject images = document.value(QStringLiteral("product_images")).toObject();
    // The bytes are the PNG file's own, unchanged, even though the URL names the type image/jpeg.
    const QString expectedUrl = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(png.toBase64());
    QHash<QString, QString> urlOfPath;
    for (const QJsonValue& entry : document.value(QStringLiteral("products")).toArray())
        urlOfPath.insert(entry.toObject().value(QStringLiteral("image_path")).toString(),
            entry.toObject().value(QStringLiteral("image_url")).toString(QStringLiteral("<none>")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Looked up by the path exactly as stored, so the backslash spelling of 4.png must survive
        // as the key.
        EXPECT_EQ(images.contains(c.path), c.carried);
        EXPECT_EQ(urlOfPath.value(c.path), c.carried ? expectedUrl : QStringLiteral("<none>"));
        if (c.carried) {
            EXPECT_EQ(images.value(c.path).toString(), expectedUrl);
        }
    }
    // Rules out extra entries, such as 4.png a second time under a forward slash.
    EXPECT_EQ(images.size(), 2);
}

} // namespace
} // namespace tarvo::test
