#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace tarvo::sales {

// Stock changes of sold and refunded lines, for use inside the caller's transaction. Every journal
// row goes through catalog::insertStockMovement. A sale that would take more than is in stock throws
// SaleStockError, which rolls the caller's transaction back.

class SaleStockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class StockDirection { Sale, Return };

// A sale that was already paid elsewhere (another device took the money) is never refused for
// stock: what is short is taken anyway, the stock goes below zero, and each shortage is noted here
// for the owner to review.
struct StockShortfalls {
    QStringList notes; // "<name>: <sold> satıldı, stokta <had> vardı", amounts in the product's unit ("0,4")
};

// Where a plain product's stock lives: the branch row when branch mode is on for a branch above 0.
struct StockPlace {
    bool branchMode = false;
    std::optional<qint64> branchId;
    StockShortfalls* shortfalls = nullptr; // none: a short sale throws SaleStockError
};

// What a recipe item or modifier option takes of its ingredient for a sold quantity, in the
// ingredient's own unit (catalog/stock_quantity.h): whole pieces rounded halves away from zero, a
// measured unit kept to three decimals (0,2 kg twice is 0,4 kg). 0 or less takes nothing.
double ingredientAmount(double perUnit, qint64 quantity, const QString& unitType);

// The recipe_items rows of the product's recipe; empty when it has none.
QList<QVariantMap> loadProductRecipeItems(data::Sql& sql, qint64 productId);

// A product with a recipe changes its ingredients (always in products.stock); any other tracked
// product changes its own stock, or its branch row in branch mode. Returns are clamped at 0.
void deductProductStock(data::Sql& sql, const QDateTime& now, StockDirection direction, const QString& movementType,
    const QString& note, qint64 productId, qint64 quantity, const StockPlace& place = {});

// The ingredients of a line's modifiers (the JSON array of the cart line); a blank or unreadable
// text changes nothing.
void deductModifierStock(data::Sql& sql, const QDateTime& now, StockDirection direction, const QString& modifiersJson,
    const QString& movementType, const QString& note, qint64 quantity, StockShortfalls* shortfalls = nullptr);

// Takes units from a variant and sets its product's stock to the sum of its active variants. False,
// with nothing changed, when the variant is missing or holds too few units.
// With shortfalls a variant that holds too few units goes below zero and the shortage is noted.
bool deductVariantStock(data::Sql& sql, const QDateTime& now, const QString& note, qint64 quantity, qint64 variantId,
    StockShortfalls* shortfalls = nullptr);

// The refund mirror: units back to the variant, the product re-summed, journalled as a return.
// False when the variant no longer exists (nothing changed).
bool returnVariantStock(data::Sql& sql, const QDateTime& now, const QString& note, qint64 quantity, qint64 variantId);

// The branch stock mode setting and the active branch together.
StockPlace stockPlaceFor(data::Sql& sql, qint64 activeBranchId);

} // namespace tarvo::sales
