/*
 * Checks the built-in list of sample products and the three ways to look a barcode up in it. The
 * first test fixes the content: size, distinct codes, tax rate and categories. The second sends
 * codes in several spellings through lookup, then checks that lookupRow and asLookup find the same
 * entry.
 */
#include "catalog/sample_product_archive.h"

#include "catalog/barcode.h"

#include <QSet>

#include <gtest/gtest.h>

using tarvo::catalog::SampleArchiveEntry;
using tarvo::catalog::SampleProductArchive;

TEST(SampleProductArchive, HoldsFifteenDistinctGroceryEntries)
{
    const QList<SampleArchiveEntry>& entries = SampleProductArchive::entries();
    ASSERT_EQ(entries.size(), 15);
    QSet<QString> codes;
    std::map<QString, int> perCategory;
    for (const SampleArchiveEntry& entry : entries) {
        EXPECT_EQ(entry.barcode.size(), 13) << entry.barcode.toStdString();
        // Stored codes must already be in normal form, because a lookup normalises the code it is
        // given before comparing.
        EXPECT_EQ(tarvo::catalog::normalizeBarcode(entry.barcode), entry.barcode);
        EXPECT_FALSE(entry.name.trimmed().isEmpty());
        EXPECT_EQ(entry.taxRate.toInt(), 10);
        codes.insert(entry.barcode);
        ++perCategory[entry.category];
    }
    // A set drops duplicates, so 15 codes here means that no two entries share one.
    EXPECT_EQ(codes.size(), 15);
    EXPECT_EQ(perCategory, (std::map<QString, int> { { "Atıştırmalık", 3 }, { "Süt ve Süt Ürünleri", 1 }, { "İçecekler", 11 } }));
}

TEST(SampleProductArchive, LooksCodesUpInTheirNormalForm)
{
    const SampleArchiveEntry first = SampleProductArchive::entries().first();
    struct Case {
        QVariant code;
        bool found;
    };
    // The first entry is found from its plain code, with separators inside it and as a number.
    // Empty text, letters and a well-formed but unlisted code find nothing.
    const Case cases[] {
        { first.barcode, true },
        { first.barcode.left(7) + " - " + first.barcode.mid(7), true },
        { first.barcode.toLongLong(), true },
        { "", false },
        { "abc", false },
        { "8690000000000", false },
    };
    for (const Case& c : cases) {
        const std::optional<SampleArchiveEntry> hit = SampleProductArchive::lookup(c.code);
        EXPECT_EQ(hit.has_value(), c.found) << c.code.toString().toStdString();
        if (hit) {
            EXPECT_EQ(hit->barcode, first.barcode);
        }
    }
    const std::optional<QVariantMap> row = SampleProductArchive::lookupRow(first.barcode);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("name").toString(), first.name);
    EXPECT_EQ(row->value("tax_rate").toInt(), 10);
    // The lookup chain takes the same archive.
    EXPECT_EQ(SampleProductArchive::asLookup()(first.barcode)->name, first.name);
}
