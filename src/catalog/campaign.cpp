/*
 * Builds a campaign from a database row, replacing missing or unreadable fields with defaults so
 * that one odd value does not cost the whole row.
 */
#include "catalog/campaign.h"

#include "core/date_time_text.h"
#include "core/record_reader.h"

#include <cmath>
#include <limits>

namespace tarvo::catalog {

namespace {

qint64 wholeNumber(const QVariantMap& row, const QString& key, qint64 fallback)
{
    if (const std::optional<qint64> exact = core::readOptionalInt(row, key))
        return *exact;
    // NaN as the default lets one finiteness check cover missing, unreadable and infinite values.
    // A 2.9 that the integer read does not accept is cut to 2.
    const double value = core::readDouble(row, key, std::numeric_limits<double>::quiet_NaN());
    // Beyond what a quantity can be, a real would not fit the integer; treat it as unreadable.
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return fallback;
    return qint64(std::trunc(value));
}

} // namespace

Campaign Campaign::fromMap(const QVariantMap& row, const QDateTime& now)
{
    Campaign c;
    c.id = core::readInt(row, QStringLiteral("id"));
    c.name = core::readText(row, QStringLiteral("name"));
    c.buyProductId = core::readInt(row, QStringLiteral("buy_product_id"));
    c.buyQuantity = wholeNumber(row, QStringLiteral("buy_quantity"), 1);
    c.freeProductId = core::readInt(row, QStringLiteral("free_product_id"));
    c.freeQuantity = wholeNumber(row, QStringLiteral("free_quantity"), 1);
    const QVariant active = row.value(QStringLiteral("is_active"));
    // Read as a real so that 1.0 counts as active too; unreadable text falls to 0, and both that
    // and a 2 mean inactive.
    c.active = !active.isValid() || active.isNull() || core::readDouble(row, QStringLiteral("is_active"), 0) == 1;
    c.createdAt = core::tryParseDateTime(core::readText(row, QStringLiteral("created_at"))).value_or(now);
    return c;
}

} // namespace tarvo::catalog
