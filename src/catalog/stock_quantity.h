#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo::catalog {

// Stock is kept in the product's own unit (products.unit_type). "Adet" counts whole pieces; any other
// unit ("Kg", "Gr", "Lt", "Porsiyon", ...) is measured and keeps three decimals, so a recipe's 0,2 kg
// or a modifier's 0,05 kg leaves the shelf as it is, never rounded away.
bool isWholeUnit(const QString& unitType); // "Adet" in any case, or no unit at all

// An amount in a unit: whole units to the nearest piece and measured ones to the nearest thousandth,
// halves away from zero. A value that is not finite gives 0.
double stockInUnit(double amount, bool wholeUnits);

// A stored stock read leniently: a number as it is, a text holding one read with a decimal point, 0
// otherwise; kept to thousandths so float noise from adding decimals never shows.
double readStockValue(const QVariant& value);

// Some of it left: a piece for whole units, any thousandth for measured ones (0,4 kg is in stock).
inline bool hasStockLeft(double stock) { return stock >= 0.0005; }

// Within half a thousandth: the same stock.
bool sameStock(double a, double b);

// "12", "-3", "0,4", "2,125": whole values without decimals, others with at most three after a comma,
// as a Turkish user writes a weight (and as the amount reader reads it back).
QString stockText(double stock);

// A stock or stock change to bind or to write into a spreadsheet: an integer when whole, so whole units
// stay integers in the database and in files; otherwise the number to three decimals.
QVariant stockValue(double stock);

// A quantity typed for a product's stock (a count, a stock field), read by the one amount reader:
// whole units take whole numbers only, measured units up to three decimals ("2,5", "0.125"). A
// refusal carries the Turkish message to show; screenMessage is shown for a blank or unreadable text.
struct StockQuantityReading {
    std::optional<double> value;
    QString refusal; // empty when read
};
StockQuantityReading readStockQuantityText(const QString& text, bool wholeUnits, const QString& screenMessage);

inline const QString kWholeUnitDecimalRefusal
    = QStringLiteral("Bu ürün adetle sayılıyor: küsuratlı miktar girilemez, tam sayı girin.");
inline const QString kTooManyDecimalsRefusal = QStringLiteral("Miktar en fazla üç ondalık basamakla girilebilir.");

} // namespace tarvo::catalog
