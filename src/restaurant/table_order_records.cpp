/*
 * Reads loosely typed maps into table order lines and derives from order and item rows the totals,
 * labels, filters and times shown for tables and the kitchen. No state is kept and nothing is
 * written here; each result depends on the values handed in and on the kitchen station catalogue.
 * Station filtering is built in layers: an item is tested for being open and for its station,
 * those tests are combined over one order's items, and that answer picks the orders to show. For
 * ticket ages, the order row gives a start time, and the caller hands elapsed seconds back to be
 * formatted and graded.
 */
#include "restaurant/table_order_records.h"

#include "catalog/product_dialog_model.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/record_reader.h"

#include <QDateTime>

namespace tarvo::restaurant {

TableOrderLine TableOrderLine::fromMap(const QVariantMap& map)
{
    TableOrderLine line;
    line.productId = core::parseIntLoose(map.value(QStringLiteral("product_id")));
    line.productName = core::readText(map, QStringLiteral("product_name"));
    line.quantity = core::parseIntLoose(map.value(QStringLiteral("quantity")));
    line.unitPrice = core::parseDoubleLoose(map.value(QStringLiteral("unit_price")));
    // Stays a null variant when the key is missing or null, which toJson relies on to tell "no
    // modifiers" from a text.
    const QVariant modifiers = map.value(QStringLiteral("modifiers_json"));
    if (!modifiers.isNull() && modifiers.isValid())
        line.modifiersJson = modifiers.toString();
    // Left unset for a missing or null status, so toJson leaves the key out altogether instead of
    // writing a null.
    const QVariant status = map.value(QStringLiteral("kitchen_status"));
    if (!status.isNull() && status.isValid())
        line.kitchenStatus = status.toString();
    return line;
}

core::OrderedJson TableOrderLine::toJson() const
{
    core::OrderedJson json = core::OrderedJson::object({
        { QStringLiteral("product_id"), productId },
        { QStringLiteral("product_name"), productName },
        { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), unitPrice },
        { QStringLiteral("modifiers_json"),
            modifiersJson.isNull() ? core::OrderedJson() : core::OrderedJson(modifiersJson.toString()) },
    });
    if (kitchenStatus)
        json.insert(QStringLiteral("kitchen_status"), *kitchenStatus);
    return json;
}

QList<TableOrderLine> tableOrderLinesFromMaps(const QList<QVariantMap>& maps)
{
    QList<TableOrderLine> lines;
    lines.reserve(maps.size());
    for (const QVariantMap& map : maps)
        lines.append(TableOrderLine::fromMap(map));
    return lines;
}

double tableOrderTotal(const QList<TableOrderLine>& lines)
{
    // Rounded once, after the whole sum, so small remainders of single lines are not rounded away
    // one by one: 2 × 12.50 plus 1 × 7.25 gives 32.25.
    double total = 0;
    for (const TableOrderLine& line : lines)
        total += double(line.quantity) * line.unitPrice;
    return core::roundToKurus(total);
}

QString kitchenStationLabel(const QVariant& station)
{
    const QString trimmed = station.isNull() ? QString() : station.toString().trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Genel");
    // Keys are compared exactly after trimming, so a key in another letter case finds no label and
    // is shown as stored.
    for (const catalog::KitchenStation& known : catalog::kitchenStations()) {
        if (known.key == trimmed)
            return known.label;
    }
    return trimmed;
}

bool isOpenKitchenItem(const QVariantMap& item)
{
    // An item without a kitchen_status reads as empty text, which differs from "prepared", so it
    // counts as open.
    return core::parseIntLoose(item.value(QStringLiteral("is_cancelled"))) != 1
        && item.value(QStringLiteral("kitchen_status")).toString() != TableOrderStatus::prepared;
}

namespace {

// Only the item's side is normalised here; the filter must already be a normalised key or "all".
bool itemOfStation(const QVariantMap& item, const QString& stationFilter)
{
    return stationFilter == kAllStations
        || catalog::normalizeKitchenStation(item.value(QStringLiteral("kitchen_station"))) == stationFilter;
}

} // namespace

bool hasOpenItemForStation(const QList<QVariantMap>& items, const QString& stationFilter)
{
    for (const QVariantMap& item : items) {
        if (isOpenKitchenItem(item) && itemOfStation(item, stationFilter))
            return true;
    }
    return false;
}

QList<QVariantMap> itemsOfStation(const QList<QVariantMap>& items, const QString& stationFilter)
{
    QList<QVariantMap> kept;
    for (const QVariantMap& item : items) {
        if (itemOfStation(item, stationFilter))
            kept.append(item);
    }
    return kept;
}

QList<QVariantMap> visibleKitchenTickets(
    const QList<QVariantMap>& orders, const KitchenItemsByOrder& items, const QString& stationFilter)
{
    QList<QVariantMap> visible;
    for (const QVariantMap& order : orders) {
        // Looked up with constFind, which adds no entry for an unknown order; the end test must
        // come before the iterator is read.
        const auto found = items.constFind(core::parseIntLoose(order.value(QStringLiteral("id"))));
        if (found != items.constEnd() && hasOpenItemForStation(*found, stationFilter))
            visible.append(order);
    }
    return visible;
}

QString tableLabelForLog(const QVariant& tableId, const QVariant& tableName)
{
    const QString name = tableName.isNull() ? QString() : tableName.toString().trimmed();
    if (!name.isEmpty())
        return name;
    return tableId.isNull() ? QString() : tableId.toString().trimmed();
}

std::optional<QDateTime> ticketStartTime(const QVariantMap& order)
{
    // created_at stands in only for a missing or null approved_at. An approved_at that is present
    // but cannot be parsed gives no start time.
    QVariant text = order.value(QStringLiteral("approved_at"));
    if (text.isNull() || !text.isValid())
        text = order.value(QStringLiteral("created_at"));
    if (text.isNull() || !text.isValid())
        return std::nullopt;
    return core::tryParseDateTime(text.toString().trimmed());
}

QString formatKitchenElapsed(std::optional<qint64> elapsedSeconds)
{
    if (!elapsedSeconds)
        return QStringLiteral("—");
    // A clock set back gives a ticket from the future; it counts from zero.
    const qint64 seconds = std::max<qint64>(0, *elapsedSeconds);
    // 307 seconds give "5dk 07sn". From an hour on the seconds are dropped, so 3725 give "1s 2dk",
    // and hours do not roll over into days: 90000 give "25s 0dk".
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1dk %2sn").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s %2dk").arg(minutes / 60).arg(minutes % 60);
}

TicketUrgency ticketUrgency(std::optional<qint64> elapsedSeconds)
{
    if (!elapsedSeconds)
        return TicketUrgency::calm;
    // Whole minutes decide: 599 seconds are still calm, 600 late, 1199 late and 1200 overdue. A
    // negative time stays calm.
    const qint64 minutes = *elapsedSeconds / 60;
    if (minutes < 10)
        return TicketUrgency::calm;
    return minutes < 20 ? TicketUrgency::late : TicketUrgency::overdue;
}

QString formatTicketTime(const QVariant& text)
{
    if (text.isNull() || !text.isValid() || text.toString().trimmed().isEmpty())
        return QStringLiteral("—");
    const std::optional<QDateTime> time = core::tryParseDateTime(text.toString().trimmed());
    if (!time)
        return QStringLiteral("—");
    return time->toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString ticketSourceLabel(const QVariant& source)
{
    // Compared without trimming; null and empty text both mean the till.
    const QString text = source.isNull() ? QString() : source.toString();
    if (text == kQrCloudSource)
        return QStringLiteral("QR");
    if (text == kWaiterMobileSource)
        return QStringLiteral("Garson");
    if (text.isEmpty())
        return QStringLiteral("Kasa");
    return text;
}

qint64 TableOverview::lineCount() const
{
    qint64 count = 0;
    // Adds up quantities, not rows: lines of 2 and 3 count as 5.
    for (const QVariantMap& line : lines)
        count += core::parseIntLoose(line.value(QStringLiteral("quantity")));
    return count;
}

QList<qint64> TableOverview::orderIds() const
{
    QList<qint64> ids;
    for (const QVariantMap& order : orders) {
        const qint64 id = core::parseIntLoose(order.value(QStringLiteral("id")));
        // Rows without a positive id are skipped, so the list can be shorter than orders.
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

} // namespace tarvo::restaurant
