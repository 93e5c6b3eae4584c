#pragma once

#include "catalog/product_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo::sales {

// A quantity field of the campaign editor: the trimmed text as a decimal integer ("2,5" and "0x3"
// do not read).
std::optional<qint64> readCampaignQuantity(const QString& text);

// "Ürün seçin" without a product; the product's name; "Ürün #<id>" when the list has no such product
// or it has no name.
QString campaignProductLabel(std::optional<qint64> productId, const QList<catalog::ProductRecord>& products);

// The editor's rule sentence. Unreadable quantities read as 3 and 1; the same product on both sides
// (none on both included) gives the same-product form.
QString campaignRuleText(const QString& buyQuantityText, const QString& freeQuantityText,
    std::optional<qint64> buyProductId, std::optional<qint64> freeProductId,
    const QList<catalog::ProductRecord>& products);

} // namespace tarvo::sales
