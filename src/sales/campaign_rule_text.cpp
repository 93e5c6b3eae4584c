/*
 * Builds the sentence that describes a campaign while its fields are being edited, so half-filled
 * input still has to give readable text. Quantities are parsed first and fall back to defaults,
 * products become labels, and equal product ids choose the wording.
 */
#include "sales/campaign_rule_text.h"

namespace tarvo::sales {

std::optional<qint64> readCampaignQuantity(const QString& text)
{
    bool ok = false;
    // Text that is empty or beyond 64 bits fails through ok. The range is not checked, so "0" and
    // "-2" are returned as numbers.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString campaignProductLabel(std::optional<qint64> productId, const QList<catalog::ProductRecord>& products)
{
    if (!productId)
        return QStringLiteral("Ürün seçin");
    for (const catalog::ProductRecord& product : products)
        if (product.id == *productId) {
            // Leaves the loop for the numbered label below, the same one an unknown id gets.
            if (product.name.isEmpty())
                break;
            return product.name;
        }
    return QStringLiteral("Ürün #") + QString::number(*productId);
}

QString campaignRuleText(const QString& buyQuantityText, const QString& freeQuantityText,
    std::optional<qint64> buyProductId, std::optional<qint64> freeProductId,
    const QList<catalog::ProductRecord>& products)
{
    // Printed from the parsed number, not the typed text, so " 05 " appears as 5.
    const QString buy = QString::number(readCampaignQuantity(buyQuantityText).value_or(3));
    const QString free = QString::number(readCampaignQuantity(freeQuantityText).value_or(1));
    const QString buyLabel = campaignProductLabel(buyProductId, products);
    // Compares the optionals themselves. Buying 3 and getting 1 of a product named Çay reads "3
    // adet Çay alana 1 adet bedava uygulanır."
    if (buyProductId == freeProductId)
        return buy + QStringLiteral(" adet ") + buyLabel + QStringLiteral(" alana ") + free
            + QStringLiteral(" adet bedava uygulanır.");
    return buy + QStringLiteral(" adet ") + buyLabel + QStringLiteral(" alana ") + free + QStringLiteral(" adet ")
        + campaignProductLabel(freeProductId, products) + QStringLiteral(" bedava verilir.");
}

} // namespace tarvo::sales
