#pragma once

#include "core/turkish_text.h"
#include "sales/pos_product.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::sales {

// What the price lookup of the search row found for a typed text.
template <typename Product>
struct ProductSearchMatch {
    enum class Kind {
        emptyText, // nothing typed: focus the field and ask for a text
        product, // one product: show its info
        list, // partial matches: show the price list
        none, // "Ürün bulunamadı."
    };
    Kind kind = Kind::none;
    std::optional<Product> product; // set for Kind::product
    QList<Product> matches; // Kind::list: at most kMaxProductSearchMatches, in the list's order
};

inline constexpr int kMaxProductSearchMatches = 8;

// The text trimmed is looked up as an exact barcode first (findByBarcode: the screen's barcode map,
// text not normalised), then as the name of one product ignoring case (the first such product wins),
// then as part of names (ignoring case) or of barcodes (case kept), the first 8 in list order.
// findByBarcode(QString) -> std::optional<Product>; nameOf / barcodeOf(const Product&) -> QString.
template <typename Product, typename FindByBarcode, typename NameOf, typename BarcodeOf>
ProductSearchMatch<Product> matchProductSearch(const QString& typed, const QList<Product>& products,
    FindByBarcode&& findByBarcode, NameOf&& nameOf, BarcodeOf&& barcodeOf)
{
    using Match = ProductSearchMatch<Product>;
    Match result;
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        result.kind = Match::Kind::emptyText;
        return result;
    }
    if (std::optional<Product> found = findByBarcode(text)) {
        result.kind = Match::Kind::product;
        result.product = std::move(found);
        return result;
    }
    const QString lowered = core::turkishLower(text);
    QList<const Product*> partial;
    for (const Product& product : products) {
        const QString name = core::turkishLower(nameOf(product));
        if (name == lowered) {
            result.kind = Match::Kind::product;
            result.product = product;
            return result;
        }
        if (partial.size() < kMaxProductSearchMatches && (name.contains(lowered) || barcodeOf(product).contains(text)))
            partial.append(&product);
    }
    for (const Product* product : partial)
        result.matches.append(*product);
    result.kind = result.matches.isEmpty() ? Match::Kind::none : Match::Kind::list;
    return result;
}

// The same over the sales screen's products; findByBarcode is its barcode map (findPosProductByBarcode).
inline ProductSearchMatch<PosProduct> matchPosProductSearch(const QString& typed, const QList<PosProduct>& products,
    const std::function<std::optional<PosProduct>(const QString&)>& findByBarcode)
{
    return matchProductSearch(
        typed, products, findByBarcode, [](const PosProduct& p) -> const QString& { return p.name; },
        [](const PosProduct& p) -> const QString& { return p.barcode; });
}

} // namespace tarvo::sales
