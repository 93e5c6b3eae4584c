/*
 * Checks how typed text on the sales screen resolves to one product, a list of candidates or
 * nothing. Catalogue plays the screen's part: it owns the product list and a barcode map built
 * from it, and hands both to the matcher, the map by way of a lookup callback. The first test runs
 * a table of inputs through the order of precedence, the second pins the length and order of the
 * list.
 */
#include "sales/product_search_match.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using Item = sales::PosProduct;
using Match = sales::ProductSearchMatch<Item>;

Item item(qint64 id, const QString& name, const QString& barcode)
{
    Item product;
    product.id = id;
    product.name = name;
    product.barcode = barcode;
    return product;
}

// The screen's barcode map: the stored code trimmed, the later product winning.
class Catalogue {
public:
    explicit Catalogue(QList<Item> items)
        : items(std::move(items))
    {
        // Goes through the member, since the parameter of the same name has already been moved
        // from and is left without its products.
        for (const Item& product : this->items) {
            // Products without a code stay out of the map, so an empty key leads to none of them.
            // QHash::insert replaces the value of an existing key, which is what makes the later
            // of two equal barcodes win.
            if (!product.barcode.trimmed().isEmpty())
                byBarcode.insert(product.barcode.trimmed(), product);
        }
    }

    Match search(const QString& text) const
    {
        return sales::matchPosProductSearch(text, items, [this](const QString& code) -> std::optional<Item> {
            const auto found = byBarcode.constFind(code);
            return found == byBarcode.constEnd() ? std::nullopt : std::optional<Item>(*found);
        });
    }

    QList<Item> items;
    QHash<QString, Item> byBarcode;
};

QList<qint64> ids(const QList<Item>& items)
{
    QList<qint64> out;
    for (const Item& product : items)
        out.append(product.id);
    return out;
}

TEST(ProductSearchMatch, ExactBarcodeThenOneExactNameThenPartialsThenNone)
{
    // Products 1 and 4 have the same name apart from case, so an exact-name search has to pick the
    // earlier one. None is named just "süt", so that text gives the list 1, 2 and 4.
    const Catalogue catalogue({
        item(1, QStringLiteral("Süt 1 L"), QStringLiteral("8690000000011")),
        item(2, QStringLiteral("Çikolatalı Süt"), QStringLiteral("8690000000028")),
        item(3, QStringLiteral("IŞIK Ampul"), QStringLiteral("ABC123")),
        item(4, QStringLiteral("süt 1 l"), {}),
        item(5, QStringLiteral("8690000000011"), {}), // a name that looks like another product's barcode
        item(6, QStringLiteral("Ekmek"), QStringLiteral("abc999")),
    });
    const struct {
        const char* label;
        QString text;
        Match::Kind kind;
        QList<qint64> found; // the product, or the listed matches
    } cases[] = {
        { "blank", QStringLiteral("   "), Match::Kind::emptyText, {} },
        { "exact barcode wins over a name equal to it", QStringLiteral(" 8690000000011 "), Match::Kind::product, { 1 } },
        { "exact name, any case: the first such product", QStringLiteral("SÜT 1 L"), Match::Kind::product, { 1 } },
        { "Turkish capitals fold", QStringLiteral("ışık ampul"), Match::Kind::product, { 3 } },
        { "partial name across products", QStringLiteral("süt"), Match::Kind::list, { 1, 2, 4 } },
        { "partial barcode keeps case", QStringLiteral("ABC"), Match::Kind::list, { 3 } },
        { "partial barcode in other case does not match", QStringLiteral("abc1"), Match::Kind::none, {} },
        { "partial barcode digits", QStringLiteral("000002"), Match::Kind::list, { 2 } },
        { "nothing", QStringLiteral("zeytin"), Match::Kind::none, {} },
    };
    for (const auto& c : cases) {
        const Match match = catalogue.search(c.text);
        EXPECT_EQ(match.kind, c.kind) << c.label;
        if (c.kind == Match::Kind::product) {
            ASSERT_TRUE(match.product.has_value()) << c.label;
            EXPECT_EQ(match.product->id, c.found.first()) << c.label;
        } else {
            EXPECT_FALSE(match.product.has_value()) << c.label;
            // Compares the order as well as the content of the list; for the blank and no-match
            // cases both sides are empty.
            EXPECT_EQ(ids(match.matches), c.found) << c.label;
        }
    }
}

TEST(ProductSearchMatch, ListsOnlyTheFirstEightInCatalogueOrder)
{
    QList<Item> items;
    for (qint64 id = 1; id <= 12; ++id)
        items.append(item(id, QStringLiteral("Çay %1").arg(id), {}));
    // Stands first, yet its barcode holds the word only in capitals and barcodes are matched with
    // case, so the list still starts at id 1. Of the twelve names that contain the text, ids 9 to
    // 12 are cut off.
    items.insert(0, item(99, QStringLiteral("Kahve"), QStringLiteral("ÇAY-KODU")));
    const Match match = Catalogue(items).search(QStringLiteral("çay"));
    EXPECT_EQ(match.kind, Match::Kind::list);
    EXPECT_EQ(ids(match.matches), (QList<qint64> { 1, 2, 3, 4, 5, 6, 7, 8 }));

    // An exact name further down beats the partial matches before it.
    items.append(item(50, QStringLiteral("ÇAY"), {}));
    const Match exact = Catalogue(items).search(QStringLiteral("çay"));
    EXPECT_EQ(exact.kind, Match::Kind::product);
    EXPECT_EQ(exact.product->id, 50);
}

} // namespace
} // namespace tarvo::test
