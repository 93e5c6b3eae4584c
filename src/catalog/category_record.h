#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// One product category. Products refer to it by name, not by id.
struct CategoryRecord {
    std::optional<qint64> id; // none for records that are not stored (the default list)
    QString slug;
    QString name;
    std::optional<QString> subtitle;
    qint64 sortOrder = 0;
    bool active = true; // a missing is_active counts as 1
    bool system = false; // seeded or from a sector preset; grants no protection

    static CategoryRecord fromMap(const QVariantMap& row);
    QVariantMap toMap() const; // without id when there is none
    bool operator==(const CategoryRecord&) const = default;
};

// The order of the held list: sort order, then name by UTF-16 code units (no locale collation).
bool categoryOrder(const CategoryRecord& a, const CategoryRecord& b);

// The stable ASCII key of a name: trimmed, lower-cased one-to-one ("İ" and "I" to "i"), the Turkish
// letters ı ğ ü ş ö ç folded to i g u s o c, every run of other characters than a-z and 0-9 made one
// "_", no "_" at either end; "kategori" when nothing is left.
QString categorySlug(const QString& name);

} // namespace tarvo::catalog
