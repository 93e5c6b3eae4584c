/*
 * Keeps the product categories as a sorted list in memory and answers lookups from it without
 * touching the database. Changes go the other way: a method checks its input against the held
 * list, hands a job to the database, and on success reloads the list and signals the listeners.
 * Load the list with ensureCategoriesLoaded first, because the checks for duplicates, targets and
 * positions see only what is held. The coroutines use the members again after waiting, so the
 * service must outlive those still running.
 */
#include "catalog/category_service.h"

#include "catalog/category_sql.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

#include <QCoroFuture>

#include <algorithm>

namespace tarvo::catalog {

namespace {

// Missing and blank subtitles become the same thing, so "  " is stored as null rather than as
// empty text.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

} // namespace

// The notifier is kept as a pointer so that database jobs can capture a copy of it instead of the
// service; it has to outlive those jobs.
CategoryService::CategoryService(data::DatabaseService& database, data::DataChangeNotifier& notifier,
    std::shared_ptr<const platform::Clock> clock, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

// Includes inactive categories, unlike activeCategoryNames.
QStringList CategoryService::allCategoryNames() const
{
    QStringList names;
    for (const CategoryRecord& c : m_categories)
        names.append(c.name);
    return names;
}

QList<CategoryRecord> CategoryService::activeCategories() const
{
    QList<CategoryRecord> active;
    for (const CategoryRecord& c : m_categories) {
        if (c.active)
            active.append(c);
    }
    return active;
}

QStringList CategoryService::activeCategoryNames() const
{
    QStringList names;
    for (const CategoryRecord& c : m_categories) {
        if (c.active)
            names.append(c.name);
    }
    return names;
}

// Only the argument is trimmed, and case counts: " Su " finds "Su", "su" does not. The result is a
// copy, so a later reload does not change it.
std::optional<CategoryRecord> CategoryService::findCategoryByName(const QString& name) const
{
    const QString trimmed = name.trimmed();
    for (const CategoryRecord& c : m_categories) {
        if (c.name == trimmed)
            return c;
    }
    return std::nullopt;
}

std::optional<CategoryRecord> CategoryService::findCategoryById(qint64 id) const
{
    for (const CategoryRecord& c : m_categories) {
        // A record without an id compares unequal to every number, so it is never found here.
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

std::optional<CategoryRecord> CategoryService::findCategoryBySlug(const QString& slug) const
{
    for (const CategoryRecord& c : m_categories) {
        if (c.slug == slug)
            return c;
    }
    return std::nullopt;
}

QCoro::Task<bool> CategoryService::readList(bool notify)
{
    // The optional tells a failed read from an empty table. On failure the held list stays as it
    // was; an empty table replaces it with an empty list.
    QFuture<std::optional<QList<CategoryRecord>>> pending = m_database.runOr<std::optional<QList<CategoryRecord>>>(
        QStringLiteral("Kategoriler getirilirken hata oluştu: "), std::nullopt,
        [](data::Sql& sql) { return std::optional<QList<CategoryRecord>>(listProductCategories(sql)); });
    const std::optional<QList<CategoryRecord>> rows = co_await pending;
    if (!rows)
        co_return false;
    QList<CategoryRecord> sorted = *rows;
    // Stable, so records equal in sort order and name keep the order in which the query gave them.
    std::stable_sort(sorted.begin(), sorted.end(), categoryOrder);
    m_categories = std::move(sorted);
    // Before the first load has been marked as done nothing is signalled here;
    // ensureCategoriesLoaded sends that signal itself.
    if (notify && m_loaded)
        emit categoriesChanged();
    co_return true;
}

QCoro::Task<> CategoryService::afterWrite()
{
    // The write is stored whatever the reload gives; listeners hear of it either way.
    QCoro::Task<bool> reading = readList(false);
    // Read with notify off, since the signal below follows in any case and listeners would
    // otherwise hear of one write twice.
    co_await reading;
    emit categoriesChanged();
}

// Shared ending of the changes that report a bool. A false write means there is nothing new to
// show, so it neither reloads nor signals.
QCoro::Task<bool> CategoryService::reloadAfter(QFuture<bool> write)
{
    const bool written = co_await write;
    if (!written)
        co_return false;
    QCoro::Task<> reloading = afterWrite();
    co_await reloading;
    co_return true;
}

QCoro::Task<bool> CategoryService::reloadCategories() { return readList(true); }

QCoro::Task<bool> CategoryService::ensureCategoriesLoaded()
{
    if (m_loaded)
        co_return true;
    QCoro::Task<bool> reading = readList(false);
    const bool read = co_await reading;
    if (!read)
        co_return false;
    // Set before the signal, so a listener that calls this method again returns at once instead of
    // starting another read. After a failed read it stays false and the next call tries again.
    m_loaded = true;
    emit categoriesChanged();
    co_return true;
}

// The texts are taken by value because the coroutine is still using its own state after the
// caller's arguments may be gone.
QCoro::Task<std::optional<CategoryRecord>> CategoryService::addCategory(QString name, std::optional<QString> subtitle)
{
    CategoryRecord record;
    record.name = name.trimmed();
    if (record.name.isEmpty() || findCategoryByName(record.name))
        co_return std::nullopt;
    record.slug = categorySlug(record.name);
    // Different names can share a slug: "Çay" and "Cay" both give "cay". The later one gets the
    // current time in milliseconds appended, as in "cay_1700000000000".
    if (findCategoryBySlug(record.slug))
        record.slug += QLatin1Char('_') + QString::number(m_clock->nowMsecsSinceEpoch());
    record.subtitle = trimmedOrNone(subtitle);
    // A new category goes to the end: with orders 0 to 9 held it gets 10, and with an empty list
    // 0. Inactive ones count too.
    record.sortOrder = 0;
    if (!m_categories.isEmpty()) {
        const auto highest = std::max_element(m_categories.cbegin(), m_categories.cend(),
            [](const CategoryRecord& a, const CategoryRecord& b) { return a.sortOrder < b.sortOrder; });
        record.sortOrder = highest->sortOrder + 1;
    }
    record.active = true;
    record.system = false;

    QFuture<qint64> pending = m_database.runOr<qint64>(QStringLiteral("Kategori eklenirken hata oluştu: "), -1,
        [record, notifier = m_notifier](data::Sql& sql) {
            const qint64 newId = insertCategoryRow(sql, record);
            // Reached only when the insert did not throw, so a failed insert announces no change.
            notifier->notifyDataChanged();
            return newId;
        });
    const qint64 id = co_await pending;
    if (id <= 0)
        co_return std::nullopt;
    QCoro::Task<> reloading = afterWrite();
    co_await reloading;
    // The reload may have failed even though the row is stored. The record built above, given its
    // new id, is then returned, so the caller still sees a success.
    if (std::optional<CategoryRecord> held = findCategoryById(id))
        co_return held;
    record.id = id;
    co_return record;
}

QCoro::Task<bool> CategoryService::updateCategory(qint64 id, QString name, std::optional<QString> subtitle)
{
    const QString newName = name.trimmed();
    if (newName.isEmpty() || !findCategoryById(id))
        co_return false;
    const std::optional<CategoryRecord> holder = findCategoryByName(newName);
    // The category may hold the name itself, which allows a change to the subtitle alone; only
    // another holder blocks the update.
    if (holder && holder->id != id)
        co_return false;
    const QVariantMap values { { QStringLiteral("name"), newName },
        { QStringLiteral("subtitle"), optionalText(trimmedOrNone(subtitle)) } };

    QFuture<bool> pending = m_database.runOr<bool>(QStringLiteral("Kategori güncellenirken hata oluştu: "), false,
        [id, newName, values, notifier = m_notifier](data::Sql& sql) {
            // Products refer to their category by name, so the row and the products must change
            // together or not at all; otherwise products would be left under a name that no
            // category has.
            const bool done = sql.transaction([&] {
                const std::optional<QVariantMap> row
                    = sql.queryOne(QStringLiteral("SELECT name FROM product_categories WHERE id = ?"), { id });
                if (!row)
                    return false;
                // The old name comes from the database, not the held list, because products carry
                // the stored name even if the list is out of date.
                const QString oldName = row->value(QStringLiteral("name")).toString();
                updateCategoryRow(sql, id, values);
                if (oldName != newName)
                    renameProductsCategory(sql, oldName, newName);
                return true;
            });
            // Told after the transaction has ended, and not when the row was missing.
            if (done)
                notifier->notifyDataChanged();
            return done;
        });
    QCoro::Task<bool> finishing = reloadAfter(std::move(pending));
    co_return co_await finishing;
}

QCoro::Task<bool> CategoryService::deleteCategoryMovingProducts(qint64 id, QString targetName)
{
    const std::optional<CategoryRecord> category = findCategoryById(id);
    const std::optional<CategoryRecord> target = findCategoryByName(targetName);
    // The target must be a different, held category, or the products would move to a name that is
    // about to vanish or does not exist. An inactive target is accepted.
    if (!category || !target || target->id == id)
        co_return false;
    QFuture<bool> pending = m_database.runOr<bool>(QStringLiteral("Kategori silinirken hata oluştu: "), false,
        [id, name = target->name, notifier = m_notifier](data::Sql& sql) {
            if (moveProductsAndDeleteCategory(sql, id, name))
                notifier->notifyDataChanged();
            return true;
        });
    QCoro::Task<bool> finishing = reloadAfter(std::move(pending));
    co_return co_await finishing;
}

QCoro::Task<bool> CategoryService::setCategoryActive(qint64 id, bool active)
{
    QFuture<bool> pending = m_database.runOr<bool>(QStringLiteral("Kategori durumu güncellenirken hata oluştu: "),
        false, [id, active, notifier = m_notifier](data::Sql& sql) {
            // The id is not checked against the held list; an unknown one changes no row, gives
            // false and causes no reload.
            const bool changed = updateCategoryRow(sql, id, { { QStringLiteral("is_active"), active ? 1 : 0 } }) > 0;
            if (changed)
                notifier->notifyDataChanged();
            return changed;
        });
    QCoro::Task<bool> finishing = reloadAfter(std::move(pending));
    co_return co_await finishing;
}

QCoro::Task<bool> CategoryService::setAllCategoriesActive(bool active)
{
    // The ids are copied out so that the job does not read the held list. Categories missing from
    // that list keep their state.
    QList<qint64> ids;
    for (const CategoryRecord& c : std::as_const(m_categories)) {
        if (c.id)
            ids.append(*c.id);
    }
    QFuture<bool> pending = m_database.runOr<bool>(QStringLiteral("Kategori durumu güncellenirken hata oluştu: "),
        false, [ids, active, notifier = m_notifier](data::Sql& sql) {
            // One transaction, so a failure part of the way leaves no mix of switched and
            // unswitched categories.
            sql.transaction([&] {
                for (const qint64 id : ids)
                    updateCategoryRow(sql, id, { { QStringLiteral("is_active"), active ? 1 : 0 } });
            });
            notifier->notifyDataChanged();
            return true;
        });
    QCoro::Task<bool> finishing = reloadAfter(std::move(pending));
    co_return co_await finishing;
}

QCoro::Task<bool> CategoryService::moveCategoryUp(qint64 id) { return moveCategory(id, -1); }

QCoro::Task<bool> CategoryService::moveCategoryDown(qint64 id) { return moveCategory(id, 1); }

QCoro::Task<bool> CategoryService::moveCategory(qint64 id, int step)
{
    if (m_categories.size() < 2)
        co_return false;
    const auto found = std::find_if(
        m_categories.cbegin(), m_categories.cend(), [id](const CategoryRecord& c) { return c.id == id; });
    if (found == m_categories.cend())
        co_return false;
    const qsizetype from = found - m_categories.cbegin();
    // The first category cannot move up nor the last one down; both give false without a write.
    const qsizetype to = from + step;
    if (to < 0 || to >= m_categories.size())
        co_return false;
    // Worked out on a copy: the held list changes only through the reload, so a failed write
    // leaves it in the old order.
    QList<CategoryRecord> moved = m_categories;
    moved.move(from, to);
    QHash<qint64, qint64> order;
    // Every position is renumbered rather than two values swapped, since stored orders may be
    // equal. With A 0, B 5 and C 5, swapping B and C would change nothing; moving C up this way
    // gives A 0, C 1, B 2.
    for (qsizetype position = 0; position < moved.size(); ++position) {
        if (moved.at(position).id)
            order.insert(*moved.at(position).id, position);
    }
    QFuture<bool> pending = m_database.runOr<bool>(QStringLiteral("Kategori sırası kaydedilirken hata oluştu: "),
        false, [order, notifier = m_notifier](data::Sql& sql) {
            saveCategoryOrder(sql, order);
            notifier->notifyDataChanged();
            return true;
        });
    QCoro::Task<bool> finishing = reloadAfter(std::move(pending));
    co_return co_await finishing;
}

QFuture<qint64> CategoryService::countProductsInCategory(const QString& name)
{
    // A failed count also gives 0, so 0 alone does not prove the category empty. The catalog::
    // prefix is needed because the plain name would find this method instead of the SQL function.
    return m_database.runOr<qint64>(QStringLiteral("Kategorideki ürünler sayılırken hata oluştu: "), 0,
        [name](data::Sql& sql) { return catalog::countProductsInCategory(sql, name); });
}

} // namespace tarvo::catalog
