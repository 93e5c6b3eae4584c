#pragma once

#include "catalog/category_record.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

// The process-wide holder of the product categories, kept in categoryOrder. Screens read the list and
// rebuild on categoriesChanged(). Only a successful read replaces the list, so a database failure
// leaves it as it was; write operations then give their refusal value (none or false) after one
// logged line. Use it from the thread it lives on; it must outlive its running operations.
class CategoryService : public QObject {
    Q_OBJECT

public:
    CategoryService(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock, QObject* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    QList<CategoryRecord> categorySnapshot() const { return m_categories; }
    QStringList allCategoryNames() const;
    QList<CategoryRecord> activeCategories() const;
    QStringList activeCategoryNames() const;
    std::optional<CategoryRecord> findCategoryByName(const QString& name) const; // trimmed, exact
    std::optional<CategoryRecord> findCategoryById(qint64 id) const;
    std::optional<CategoryRecord> findCategoryBySlug(const QString& slug) const;

    // Reads the list again; notifies once loaded. False when the read failed.
    QCoro::Task<bool> reloadCategories();
    // The first load: reads the list, marks it loaded and notifies. Does nothing when already loaded.
    QCoro::Task<bool> ensureCategoriesLoaded();

    // None for an empty name, a name already held (exact, case-sensitive) or a database failure.
    QCoro::Task<std::optional<CategoryRecord>> addCategory(QString name, std::optional<QString> subtitle = std::nullopt);
    // False for an empty name, an unknown id, a name held by another category or a database failure.
    // The row and its products' category texts change together or not at all.
    QCoro::Task<bool> updateCategory(qint64 id, QString name, std::optional<QString> subtitle = std::nullopt);
    // False when the id or the target name is unknown, both are the same category, or on failure.
    QCoro::Task<bool> deleteCategoryMovingProducts(qint64 id, QString targetName);
    QCoro::Task<bool> setCategoryActive(qint64 id, bool active);
    QCoro::Task<bool> setAllCategoriesActive(bool active);
    // Moves one place; the stored sort orders become 0, 1, 2, … in list order. False, with nothing
    // written, when the move is not possible.
    QCoro::Task<bool> moveCategoryUp(qint64 id);
    QCoro::Task<bool> moveCategoryDown(qint64 id);
    QCoro::Task<bool> moveCategory(qint64 id, int step);

    QFuture<qint64> countProductsInCategory(const QString& name); // 0 on failure

signals:
    void categoriesChanged();

private:
    QCoro::Task<bool> readList(bool notify);
    QCoro::Task<> afterWrite();
    // Awaits a write and, when it went through, reloads the held list; gives the write's result.
    QCoro::Task<bool> reloadAfter(QFuture<bool> write);

    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
    QList<CategoryRecord> m_categories;
    bool m_loaded = false;
};

} // namespace tarvo::catalog
