/*
 * These tests pin how a product's stock is judged, valued, worded, sorted and searched for the
 * stock report. Each case builds ProductLite values from row maps, as if read from a table, and
 * gives them to StockReportItem, stockReportFigures or StockReportIndex. The index sorts once when
 * it is built; its filter then returns positions into that sorted list, which namesOf and the list
 * model resolve back to products. Expected lists are compared in order, so a change to the sort
 * rule breaks the filter cases too.
 */
#include "reports/stock_report.h"
#include "reports/ui/stock_report_screen.h"

#include <gtest/gtest.h>

using namespace tarvo;
using reports::StockFilter;
using reports::StockReportIndex;
using reports::StockStatus;

namespace {

// Decodes the literal as UTF-8, which the Turkish letters in names and searches depend on.
QString u(const char* text) { return QString::fromUtf8(text); }

// Builds a product from a row map. A critical level or tracked flag left at its default is absent
// from the row, which is how the cases reach the fallback rules. Ids are all 1, so the tests tell
// products apart by name.
catalog::ProductLite product(const char* name, double stock, QVariant critical = QVariant(), QVariant tracked = QVariant(),
    double buyPrice = 0, const char* barcode = "")
{
    QVariantMap row { { u("id"), 1 }, { u("name"), u(name) }, { u("stock"), stock }, { u("buy_price"), buyPrice },
        { u("barcode"), u(barcode) } };
    // Tests isValid rather than isNull: a typed null is valid and still goes into the row, which
    // lets a case store an empty tracked flag as opposed to leaving it out.
    if (critical.isValid())
        row.insert(u("critical_stock"), critical);
    if (tracked.isValid())
        row.insert(u("is_stock_tracked"), tracked);
    return catalog::ProductLite::fromMap(row);
}

// The numbers in shown are positions in sortedItems, not product ids, so they mean something only
// together with the index that returned them.
QStringList namesOf(const StockReportIndex& index, const QList<int>& shown)
{
    QStringList names;
    for (int i : shown)
        names.append(index.sortedItems()[size_t(i)].product.name);
    return names;
}

TEST(StockReport, StatusOfEachProduct)
{
    // The critical limit is inclusive: 5 at level 5 is critical, 6 is healthy. Zero or less is
    // sold out and also counts as critical, even at level 0, while an untracked product is
    // neither, even with stock 0.
    const struct {
        catalog::ProductLite product;
        StockStatus status;
        bool critical;
        bool soldOut;
    } cases[] = {
        { product("Boş", 0, 5), StockStatus::soldOut, true, true },
        { product("Eksi", -2, 5), StockStatus::soldOut, true, true },
        { product("Sınırda", 5, 5), StockStatus::critical, true, false },
        { product("Bir fazla", 6, 5), StockStatus::healthy, false, false },
        { product("Varsayılan", 10), StockStatus::critical, true, false }, // no stored level: 10
        { product("Varsayılan üstü", 11), StockStatus::healthy, false, false },
        { product("Sıfır seviye", 1, 0), StockStatus::healthy, false, false },
        { product("Sıfır seviye boş", 0, 0), StockStatus::soldOut, true, true },
        { product("Takipsiz", 0, 5, 0), StockStatus::untracked, false, false },
        { product("Takip boş", 0, 5, QVariant(QMetaType::fromType<qint64>())), StockStatus::soldOut, true, true },
        { product("Takip 2", 3, 5, 2), StockStatus::critical, true, false }, // tracked unless exactly 0
        { product("Yarım kilo", 0.4, 5), StockStatus::critical, true, false }, // 0,4 kg is not sold out
    };
    for (const auto& c : cases) {
        const reports::StockReportItem item { c.product };
        EXPECT_EQ(item.status(), c.status) << c.product.name.toStdString();
        EXPECT_EQ(item.critical(), c.critical) << c.product.name.toStdString();
        EXPECT_EQ(item.soldOut(), c.soldOut) << c.product.name.toStdString();
    }
    EXPECT_EQ(reports::stockStatusColor(StockStatus::soldOut), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(reports::stockStatusColor(StockStatus::critical), QColor(0xEF, 0x6C, 0x00));
    EXPECT_EQ(reports::stockStatusColor(StockStatus::healthy), QColor(0x2E, 0x7D, 0x32));
}

TEST(StockReport, FiguresCountEveryProductAndValueOnlyTrackedStock)
{
    // B and D are the telling rows: a negative stock lowers the total, and an untracked product is
    // left out of it.
    const QList<catalog::ProductLite> products {
        product("A", 10, 5, 1, 2.5), // 25
        product("B", -4, 5, 1, 10), // -40
        product("C", 0, 5, 1, 7), // 0, sold out and critical
        product("D", 100, 5, 0, 9), // untracked: no value
    };
    const reports::StockFigures figures = reports::stockReportFigures(products);
    // 10 × 2.5 − 4 × 10 + 0 × 7 = −15. Counting D would add 900.
    EXPECT_DOUBLE_EQ(figures.inventoryValue, -15);
    EXPECT_EQ(figures.products, 4);
    EXPECT_EQ(figures.tracked, 3);
    // B and C, both sold out, are counted here as well as in soldOut, so the two figures overlap
    // and must not be added up.
    EXPECT_EQ(figures.critical, 2);
    EXPECT_EQ(figures.soldOut, 2);
    EXPECT_EQ(reports::stockReportFigures({}).inventoryValue, 0);
}

TEST(StockReport, AStockKeptByWeightKeepsItsDecimalsInTheValueAndTheRow)
{
    // The decimals matter in both checks below: 2.4 × 250 + 3 × 10 = 630, whereas a stock cut to 2
    // would give 530.
    QVariantMap meat { { u("id"), 1 }, { u("name"), u("Kıyma") }, { u("stock"), 2.4 }, { u("unit_type"), u("Kg") },
        { u("buy_price"), 250.0 }, { u("critical_stock"), 2 } };
    // No unit_type is given, so the row text falls back to "Adet".
    QVariantMap tea { { u("id"), 2 }, { u("name"), u("Çay") }, { u("stock"), 3 }, { u("buy_price"), 10.0 } };
    const QList<catalog::ProductLite> products { catalog::ProductLite::fromMap(meat), catalog::ProductLite::fromMap(tea) };
    EXPECT_DOUBLE_EQ(reports::stockReportFigures(products).inventoryValue, 630);
    auto index = std::make_shared<const StockReportIndex>(products);
    reports::ui::StockReportListModel model;
    // Position 0 is the meat, since 2.4 sorts before 3.
    model.setShown(index, { 0, 1 });
    EXPECT_EQ(model.index(0).data(reports::ui::StockReportListModel::stockTextRole).toString(), u("2,4 Kg"));
    EXPECT_EQ(model.index(1).data(reports::ui::StockReportListModel::stockTextRole).toString(), u("3 Adet"));
}

TEST(StockReport, SortsByStockThenByCodeUnitsAndFiltersWithTurkishCase)
{
    const StockReportIndex index({
        product("elma", 3),
        product("Çilek", 3),
        product("Armut", 3),
        product("Zeytin", 3),
        product("Eksi", -1),
        product("Elma Suyu", 20, 5, 1, 0, "8690001112223"),
        product("IŞIK", 20),
        product("Takipsiz", 50, 5, 0),
        product("ılık", 7),
    });
    // Negative stock first; equal stock A–Z, then a–z, then Ç.
    EXPECT_EQ(namesOf(index, index.filter(QString(), StockFilter::all)),
        QStringList({ u("Eksi"), u("Armut"), u("Zeytin"), u("elma"), u("Çilek"), u("ılık"), u("Elma Suyu"), u("IŞIK"),
            u("Takipsiz") }));

    // Search ignores outer spaces and folds case the Turkish way, so "ILIK" finds "ılık" and
    // "ışık" finds "IŞIK". It also matches part of a barcode, and a blank search limits nothing.
    // "takip" under the tracked filter finds nothing because the one matching name is untracked:
    // search and filter must both hold.
    const struct {
        const char* search;
        StockFilter filter;
        QStringList names;
    } cases[] = {
        { "ELMA", StockFilter::all, { u("elma"), u("Elma Suyu") } },
        { "  elma suyu ", StockFilter::all, { u("Elma Suyu") } },
        { "ışık", StockFilter::all, { u("IŞIK") } },
        { "ILIK", StockFilter::all, { u("ılık") } },
        { "0001112", StockFilter::all, { u("Elma Suyu") } },
        { "   ", StockFilter::outOfStock, { u("Eksi") } },
        { "", StockFilter::critical, { u("Eksi"), u("Armut"), u("Zeytin"), u("elma"), u("Çilek"), u("ılık") } },
        { "", StockFilter::tracked, { u("Eksi"), u("Armut"), u("Zeytin"), u("elma"), u("Çilek"), u("ılık"), u("Elma Suyu"), u("IŞIK") } },
        { "takip", StockFilter::tracked, {} },
        { "yok böyle", StockFilter::all, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(index, index.filter(u(c.search), c.filter)), c.names) << c.search;
}

} // namespace
