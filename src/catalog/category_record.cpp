/*
 * Converts category records to and from database rows, and defines their display order and how a
 * slug is made from a name. Reading fills in defaults for missing columns, while writing gives the
 * column values, with the id only when the record has one.
 */
#include "catalog/category_record.h"

#include "core/record_reader.h"
#include "core/turkish_text.h"

namespace tarvo::catalog {

CategoryRecord CategoryRecord::fromMap(const QVariantMap& row)
{
    CategoryRecord c;
    c.id = core::readOptionalInt(row, QStringLiteral("id"));
    c.slug = core::readText(row, QStringLiteral("slug"), QString(QLatin1String("")));
    c.name = core::readText(row, QStringLiteral("name"), QString(QLatin1String("")));
    // Null and empty are kept apart: a null column gives no subtitle, an empty text gives a
    // subtitle that is empty.
    const QVariant subtitle = row.value(QStringLiteral("subtitle"));
    if (subtitle.isValid() && !subtitle.isNull())
        c.subtitle = subtitle.toString();
    c.sortOrder = core::readInt(row, QStringLiteral("sort_order"), 0);
    // Anything other than 1 counts as inactive, a 2 as well as a 0.
    c.active = core::readOptionalInt(row, QStringLiteral("is_active")).value_or(1) == 1;
    c.system = core::readOptionalInt(row, QStringLiteral("is_system")).value_or(0) == 1;
    return c;
}

QVariantMap CategoryRecord::toMap() const
{
    QVariantMap map {
        { QStringLiteral("slug"), slug },
        { QStringLiteral("name"), name },
        { QStringLiteral("subtitle"), subtitle ? QVariant(*subtitle) : QVariant() },
        { QStringLiteral("sort_order"), sortOrder },
        { QStringLiteral("is_active"), active ? 1 : 0 },
        { QStringLiteral("is_system"), system ? 1 : 0 },
    };
    if (id)
        map.insert(QStringLiteral("id"), *id);
    return map;
}

bool categoryOrder(const CategoryRecord& a, const CategoryRecord& b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.name < b.name; // UTF-16 code units
}

QString categorySlug(const QString& name)
{
    QString folded = core::foldForCompare(name.trimmed());
    // These letters must be replaced before the ASCII filter below, which would otherwise turn
    // each run of them into an underscore.
    static const std::pair<char16_t, char16_t> kLetters[] = {
        { u'ı', u'i' }, { u'ğ', u'g' }, { u'ü', u'u' }, { u'ş', u's' }, { u'ö', u'o' }, { u'ç', u'c' },
    };
    for (const auto& [from, to] : kLetters)
        folded.replace(QChar(from), QChar(to));

    QString slug;
    slug.reserve(folded.size());
    for (const QChar c : folded) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (keep)
            slug.append(c);
        else if (!slug.endsWith(QLatin1Char('_')))
            slug.append(QLatin1Char('_'));
    }
    // Runs are already joined, so at most one "_" stands at either end and removing one is enough.
    // A name like "&&" is down to "_" here, becomes empty and takes the default.
    if (slug.startsWith(QLatin1Char('_')))
        slug.remove(0, 1);
    if (slug.endsWith(QLatin1Char('_')))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("kategori") : slug;
}

} // namespace tarvo::catalog
