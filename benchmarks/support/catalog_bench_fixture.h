#pragma once

// What the catalogue benchmarks share: a catalogue file on a temporary folder, and the baseline they
// are measured against, product rows read through the SQLite C API straight into plain structs.

#include "catalog/catalog_schema.h"
#include "catalog/product_record.h"
#include "catalog/product_store.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace tarvo::bench {

// The catalogue schema on a fresh file; the benchmark fills it, then opens the store over it.
struct CatalogFile {
    QTemporaryDir dir;
    data::FunctionDataChangeNotifier notifier;
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<catalog::ProductStore> store;

    CatalogFile()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        config.afterOpen.push_back(catalog::prepareCatalogSchema);
        db = std::make_unique<data::DatabaseService>(std::move(config));
    }
    void openStore()
    {
        store = std::make_unique<catalog::ProductStore>(*db, notifier, std::make_shared<platform::SystemClock>(), dir.path());
    }
};

// The same columns as a product record, in plain members.
struct PlainProduct {
    qint64 id;
    QString barcode, name, category;
    qint64 stock;
    double price;
    qint64 tracked;
    double buyPrice;
    qint64 vatRate, criticalStock;
    QString unitType;
    qint64 rawMaterial;
    QString imagePath, productType;
    qint64 showInMenu, featured;
    QString nameEn;
    qint64 menuSortOrder;
    QString menuDescription, menuDescriptionEn, allergensJson, kitchenStation;
    qint64 hasVariants;
};

inline QString columnText(sqlite3_stmt* s, int c)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, c)) : QString();
}

inline PlainProduct plainAt(sqlite3_stmt* s)
{
    return { sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2), columnText(s, 3), sqlite3_column_int64(s, 4),
        sqlite3_column_double(s, 5), sqlite3_column_int64(s, 6), sqlite3_column_double(s, 7), sqlite3_column_int64(s, 8),
        sqlite3_column_int64(s, 9), columnText(s, 10), sqlite3_column_int64(s, 11), columnText(s, 12), columnText(s, 13),
        sqlite3_column_int64(s, 14), sqlite3_column_int64(s, 15), columnText(s, 16), sqlite3_column_int64(s, 17),
        columnText(s, 18), columnText(s, 19), columnText(s, 20), columnText(s, 21), sqlite3_column_int64(s, 22) };
}

// Every product column, in the order the store reads them.
inline QByteArray selectAllProducts()
{
    return ("SELECT " + catalog::productColumns().join(QStringLiteral(", ")) + " FROM products").toUtf8();
}

// Steps the statement to its end.
inline std::vector<PlainProduct> readPlainProducts(sqlite3_stmt* stmt)
{
    std::vector<PlainProduct> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back(plainAt(stmt));
    return rows;
}

} // namespace tarvo::bench
