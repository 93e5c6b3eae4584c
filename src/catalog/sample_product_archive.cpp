/*
 * Holds a fixed list of sample products and finds one by its barcode. A code is normalized first,
 * then compared with the stored codes; the match is given either as an entry or as a map with
 * column-like keys. The functions share one list that is built once and only read afterwards, and
 * asLookup wraps the search as a callable for other code.
 */
#include "catalog/sample_product_archive.h"

#include "catalog/barcode.h"

namespace tarvo::catalog {

namespace {

// Names and categories are read as UTF-8 for their Turkish letters, while the barcodes are plain
// digits. The tax rate is 10 for each entry.
SampleArchiveEntry entry(const char* barcode, const char* name, const char* category)
{
    return { QString::fromLatin1(barcode), QString::fromUtf8(name), QString::fromUtf8(category), 10 };
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<SampleArchiveEntry>& SampleProductArchive::entries()
{
    // Invented sample names and codes; the 2000000 prefix is the range set aside for in-store codes,
    // so no real product is ever matched by mistake.
    static const QList<SampleArchiveEntry> archive {
        entry("2000000100015", "Dağ Esintisi Kaynak Suyu 0,5 L", "İçecekler"),
        entry("2000000100022", "Dağ Esintisi Kaynak Suyu 1,5 L", "İçecekler"),
        entry("2000000100039", "Yamaç Maden Suyu 200 ml", "İçecekler"),
        entry("2000000100046", "Bahçe Sıkma Portakal Suyu 1 L", "İçecekler"),
        entry("2000000100053", "Bahçe Vişne Nektarı 1 L", "İçecekler"),
        entry("2000000100060", "Serin Limonata 330 ml", "İçecekler"),
        entry("2000000100077", "Köpük Gazoz 250 ml", "İçecekler"),
        entry("2000000100084", "Köpük Kola 1 L", "İçecekler"),
        entry("2000000100091", "Çay Bahçesi Soğuk Şeftali Çayı 500 ml", "İçecekler"),
        entry("2000000100107", "Ova Ayranı 300 ml", "İçecekler"),
        entry("2000000100114", "Enerji Vakti 250 ml", "İçecekler"),
        entry("2000000200012", "Çıtır Köy Cipsi Sade 150 g", "Atıştırmalık"),
        entry("2000000200029", "Fındıklı Gofret 40 g", "Atıştırmalık"),
        entry("2000000200036", "Tuzlu Kraker 120 g", "Atıştırmalık"),
        entry("2000000300019", "Yayla Tam Yağlı Süt 1 L", "Süt ve Süt Ürünleri"),
    };
    return archive;
}

// The first pass compares the stored codes as written. The second normalizes them too, so an entry
// whose stored form differs from its normalized form is still found, but an exact match wins.
std::optional<SampleArchiveEntry> SampleProductArchive::lookup(const QVariant& code)
{
    const QString normal = normalizeBarcode(code);
    if (normal.isEmpty())
        return std::nullopt;
    for (const SampleArchiveEntry& candidate : entries()) {
        if (candidate.barcode == normal)
            return candidate;
    }
    for (const SampleArchiveEntry& candidate : entries()) {
        if (normalizeBarcode(candidate.barcode) == normal)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QVariantMap> SampleProductArchive::lookupRow(const QVariant& code)
{
    const std::optional<SampleArchiveEntry> found = lookup(code);
    if (!found)
        return std::nullopt;
    return QVariantMap { { QStringLiteral("barcode"), found->barcode }, { QStringLiteral("name"), found->name },
        { QStringLiteral("category"), found->category }, { QStringLiteral("tax_rate"), found->taxRate } };
}

// The lambda captures nothing, so it can be kept for any length of time.
SampleArchiveLookup SampleProductArchive::asLookup()
{
    return [](const QString& code) { return lookup(code); };
}

} // namespace tarvo::catalog
