/*
 * Checks the import and export of products and accounts, from the text helpers up to files
 * written, read back and compared with the database. A typical case seeds rows, writes a small
 * semicolon file through the fixture, runs the import and compares counts, warnings and stored
 * rows. Where nothing may change, a snapshot of the tables is taken before and compared after. Row
 * numbers in warnings count from 1 and include the header, so the first record under a header is
 * row 2.
 */
#include "data_transfer_fixture.h"

#include "accounts/cari_records.h"
#include "core/ui/kit_button.h"
#include "core/excel_workbook.h"
#include "support/waits.h"

#include <QDir>

using namespace tarvo;
using catalog::DataImportResult;
using test::DataTransferTest;

namespace {

// Joins warnings for the failure output, so a mismatch shows the whole list on one line.
std::string text(const QStringList& lines) { return lines.join(QStringLiteral(" | ")).toStdString(); }

} // namespace

// Plain functions without database or session, hence no fixture.
TEST(DataTransferTexts, OutcomeTextsPathsAndTypes)
{
    struct Outcome {
        int added, updated, skipped;
        QStringList warnings;
        const char* text;
    };
    // The total is new plus updated, 3 + 2 = 5. The brackets appear once there are updates and
    // leave out a zero count of new records; the skipped sentence follows when rows were skipped.
    // Warnings stay out of the text, as the last case shows.
    for (const Outcome& o : QList<Outcome> {
             { 3, 2, 1, {}, "Başarıyla 5 kayıt işlendi (3 yeni, 2 güncelleme). 1 satır atlandı." },
             { 0, 2, 0, {}, "Başarıyla 2 kayıt işlendi (2 güncelleme)." },
             { 4, 0, 0, {}, "Başarıyla 4 kayıt işlendi." },
             { 0, 0, 2, {}, "İşlenecek kayıt bulunamadı. 2 satır atlandı." },
             { 0, 0, 0, { "Dosya boş." }, "İşlenecek kayıt bulunamadı." },
         }) {
        DataImportResult result;
        result.newCount = o.added;
        result.updatedCount = o.updated;
        result.skippedCount = o.skipped;
        result.warnings = o.warnings;
        EXPECT_EQ(catalog::importResultText(result), QString::fromUtf8(o.text));
    }
    // A written file gives the count with its path on a second line; without one the warning
    // itself is the text.
    EXPECT_EQ(catalog::exportResultText({ 3, QStringLiteral("/tmp/a.xlsx"), {} }), QStringLiteral("Başarıyla 3 kayıt dışa aktarıldı.\n/tmp/a.xlsx"));
    EXPECT_EQ(catalog::exportResultText({ 0, std::nullopt, { QStringLiteral("Kayıt iptal edildi.") } }), QStringLiteral("Kayıt iptal edildi."));

    // Blanks around the name go, .csv is replaced and a missing extension added. An .xlsx ending
    // is kept in whatever case it was typed, and what stands before it does not matter, as in
    // a.csv.xlsx.
    for (const auto& [typed, normalised] : QList<QPair<QString, QString>> { { " liste.CSV ", "liste.xlsx" },
             { "liste", "liste.xlsx" }, { "liste.XLSX", "liste.XLSX" }, { "a.csv.xlsx", "a.csv.xlsx" } })
        EXPECT_EQ(catalog::normalizeExportPath(typed), normalised) << typed.toStdString();
    EXPECT_EQ(catalog::exportFileName(QStringLiteral("urunler"), QDate(2025, 3, 5)), QStringLiteral("tarvo_urunler_20250305.xlsx"));

    // Case is ignored, Turkish dotted İ included. A blank or unknown word falls back to customer,
    // so a file without types imports as customers.
    for (const auto& [typed, type] : QList<QPair<QString, QString>> { { "Tedarikçi", "supplier" }, { "TOPTANCI", "supplier" },
             { "S", "supplier" }, { "SUPPLIER", "supplier" }, { "TEDARİKÇİ", "supplier" }, { "Müşteri", "customer" }, { "", "customer" }, { "sabit", "customer" } })
        EXPECT_EQ(catalog::detectAccountType(typed), type) << typed.toStdString();

    // Whole words only: "ad" is not in "Kadir", "ürün" is not in "Ürünler".
    for (const auto& [row, header] : QList<QPair<QStringList, bool>> { { { "Barkod", "Ürün Adı" }, true }, { { "ÜRÜN" }, true },
             { { "Ürünler" }, false }, { { "1", "Çay" }, false } })
        EXPECT_EQ(catalog::isProductHeaderRow(row), header) << text(row);
    // MUSTERI shows that a header typed without Turkish letters still counts.
    for (const auto& [row, header] : QList<QPair<QStringList, bool>> { { { "Müşteri Adı", "Telefon" }, true },
             { { "Cari", "Tel" }, true }, { { "Ad", "Soyad" }, true }, { { "Kadir", "0532" }, false }, { { "MUSTERI" }, true } })
        EXPECT_EQ(catalog::isCariHeaderRow(row), header) << text(row);

    // A row that arrived as one cell is split at semicolons if it has them, otherwise at commas,
    // and the parts are trimmed. A row with two cells is already divided, so a semicolon inside
    // one of them is left as data.
    EXPECT_EQ(catalog::splitDelimitedLine({ "Barkod; Ürün Adı ;Kategori" }), (QStringList { "Barkod", "Ürün Adı", "Kategori" }));
    EXPECT_EQ(catalog::splitDelimitedLine({ "1,Çay" }), (QStringList { "1", "Çay" }));
    EXPECT_EQ(catalog::splitDelimitedLine({ "1;Çay", "x" }), (QStringList { "1;Çay", "x" }));
}

// Each data row is one case: what the cells become, or the warning of a skipped row.
TEST_F(DataTransferTest, ProductCellsAreReadOrTheRowIsSkippedWithItsReason)
{
    // Prices may group thousands with a blank or a dot when a decimal comma follows: "1 250,50"
    // and "1.250,50" both become 1250.5. The header is row 1, so barcode 1001 is on row 2 and 1004
    // on row 5.
    const QString file = csv(QStringLiteral("Barkod;Ürün Adı;Kategori;Alış Fiyatı;Satış Fiyatı;Stok Miktarı\n"
                                            "1001;Virgül;;;12,5;\n"
                                            "1002;Boşluklu;Çay;7;1 250,50;\n"
                                            "1003;Noktalı;;;1.250,50;\n"
                                            "1004;Harf;;abc;;\n"
                                            "1005;Sayı değil;;;nan;\n"
                                            "1006;Boş;;;;\n"
                                            "1007;Kesirli;;;;12.7\n"
                                            "1008;Binlik;;;;1.250\n"
                                            "1009;Virgüllü stok;;;;12,5\n"
                                            "8,69E+12;Bilimsel;;;;\n"
                                            ";;Kategori yalnız\n"
                                            "1010\n"
                                            "1011;Stoksuz;;;;on iki\n"));
    const DataImportResult result = importProducts(file);
    EXPECT_EQ(result.newCount, 6);
    EXPECT_EQ(result.updatedCount, 0);
    // One more than the warnings below: row 13 holds a barcode and nothing else, and is counted as
    // skipped without a message.
    EXPECT_EQ(result.skippedCount, 7);
    // A barcode in scientific notation has lost digits, so it is refused rather than expanded. The
    // other messages quote the column and the cell as typed, so the user can find it in the file.
    EXPECT_EQ(result.warnings,
        (QStringList { "Satır 5: \"Alış Fiyatı\" okunamadı (abc), atlandı.",
            "Satır 6: \"Satış Fiyatı\" okunamadı (nan), atlandı.",
            // "1.250" could be 1250 or 1,25: never imported as either.
            "Satır 9: \"Stok Miktarı\" okunamadı (1.250), atlandı.", "Satır 11: \"Barkod\" okunamadı (8,69E+12), atlandı.",
            "Satır 12: ürün adı boş, atlandı.", "Satır 14: \"Stok Miktarı\" okunamadı (on iki), atlandı." }))
        << text(result.warnings);

    // Stocks are cut to whole numbers, not rounded: 12.7 and 12,5 are both stored as 12. Blank
    // prices and stocks of a new product become 0 and a blank category becomes "Genel".
    struct Stored {
        const char* name;
        double price;
        double buyPrice;
        qint64 stock;
        const char* category;
    };
    for (const Stored& s : QList<Stored> { { "Virgül", 12.5, 0, 0, "Genel" }, { "Boşluklu", 1250.5, 7, 0, "Çay" },
             { "Noktalı", 1250.5, 0, 0, "Genel" }, { "Boş", 0, 0, 0, "Genel" }, { "Kesirli", 0, 0, 12, "Genel" },
             { "Virgüllü stok", 0, 0, 12, "Genel" } }) {
        const QVariantMap row = productByName(QString::fromUtf8(s.name));
        ASSERT_FALSE(row.isEmpty()) << s.name;
        EXPECT_DOUBLE_EQ(row.value("price").toDouble(), s.price) << s.name;
        EXPECT_DOUBLE_EQ(row.value("buy_price").toDouble(), s.buyPrice) << s.name;
        EXPECT_EQ(row.value("stock").toLongLong(), s.stock) << s.name;
        EXPECT_EQ(row.value("category").toString(), QString::fromUtf8(s.category)) << s.name;
        // The file has no column for the values from here on, so they show what a new product gets
        // by default.
        EXPECT_EQ(row.value("vat_rate").toInt(), 10) << s.name << " takes the product forms' default rate";
        EXPECT_EQ(row.value("critical_stock").toInt(), 10) << s.name;
        EXPECT_EQ(row.value("unit_type").toString(), QStringLiteral("Adet")) << s.name;
        EXPECT_EQ(row.value("is_stock_tracked").toInt(), 1) << s.name;
        EXPECT_EQ(row.value("is_raw_material").toInt(), 0) << s.name;
    }
    // The LIKE catches the scientific barcode in any form it might have been stored, since the
    // accepted rows here have barcodes starting with 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE barcode LIKE '8%' OR name IN ('Binlik', 'Harf', 'Sayı değil')"), 0);
    // Opening stocks are journaled as for any new product.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'MANUEL_EKLEME'"), 2);
}

// A barcode written twice in one file names one product: the first row makes it, the second is
// skipped and said, not counted as an update of what the first row wrote. A negative stock is
// journalled like any opening stock, so the journal adds up to the stock.
TEST_F(DataTransferTest, ARepeatedBarcodeIsSkippedAndEveryStockSetIsJournalled)
{
    // The second row writes the first one's barcode with a hyphen, so the comparison has to be
    // made on the cleaned code and not on the typed text.
    const DataImportResult result = importProducts(csv(QStringLiteral("Barkod;Ürün Adı;Kategori;Alış Fiyatı;Satış Fiyatı;Stok Miktarı\n"
                                                                      "8690000000011;Çay;;;10;5\n"
                                                                      "869-0000000011;Kahve;;;30;7\n"
                                                                      "8690000000028;Eksi;;;10;-3\n")));
    EXPECT_EQ(result.newCount, 2);
    EXPECT_EQ(result.updatedCount, 0);
    EXPECT_EQ(result.skippedCount, 1);
    // The message keeps the barcode as typed and names the row that holds it first, which is row 2
    // because of the header.
    EXPECT_EQ(result.warnings, (QStringList { "Satır 3: barkod 869-0000000011 dosyada 2. satırda da var, atlandı." })) << text(result.warnings);
    const QVariantMap tea = productByName(QStringLiteral("Çay"));
    // The first row's price 10 and stock 5 stand; 30 and 7 from the repeated row must not reach
    // the product.
    EXPECT_DOUBLE_EQ(tea.value("price").toDouble(), 10);
    EXPECT_EQ(tea.value("stock").toLongLong(), 5);
    EXPECT_TRUE(productByName(QStringLiteral("Kahve")).isEmpty());
    // COALESCE turns a missing journal into 0, so the comparison with -3 fails clearly if no row
    // was written.
    EXPECT_EQ(count("SELECT COALESCE(SUM(change_amount), 0) FROM stock_movements WHERE product_id = (SELECT id FROM products WHERE name = 'Eksi')"), -3);
}

TEST_F(DataTransferTest, HeaderRowsSplitCellsAndRecordsTakenForHeaders)
{
    // A header typed into column A only is split at its semicolons; so are the data rows.
    const QByteArray oneColumn = core::buildExcelWorkbook({ QStringLiteral("Barkod;Ürün Adı;Kategori") },
        { { QStringLiteral("1;Çay;İçecek") }, { QStringLiteral("2,Su,İçecek") } }, QStringLiteral("Sayfa1"));
    // The two data rows use different separators, one semicolons and one commas, and each is split
    // by its own.
    DataImportResult result = importProducts(writeFile(QStringLiteral("tek.xlsx"), oneColumn));
    EXPECT_EQ(result.newCount, 2);
    EXPECT_TRUE(result.warnings.isEmpty()) << text(result.warnings);
    EXPECT_EQ(productByName(QStringLiteral("Çay")).value("category").toString(), QStringLiteral("İçecek"));

    // A first record holding a header word is taken for a header, and the user is told.
    result = importProducts(csv(QStringLiteral("8690000000012;Ürün seti;Genel;10;12,50;5\n3;Kek\n")));
    // "Ürün" stands as a whole word in "Ürün seti", which is enough to make row 1 a header. The
    // warning quotes its cells so that the user can recognise a lost record; just "Kek" is
    // imported.
    EXPECT_EQ(result.newCount, 1);
    EXPECT_EQ(result.skippedCount, 1);
    EXPECT_EQ(result.warnings, QStringList { "Satır 1: başlık satırı sayılarak atlandı (8690000000012 Ürün seti Genel 10 12,50 5)." });

    // "Kadir" holds no header word: the first account row is an account.
    result = importAccounts(csv(QStringLiteral("Kadir;0532 000 00 00;;10\nMüşteri B;;;\n")));
    // "Müşteri B" does hold a header word but is on the second row, where no header is looked for.
    // Without a header the cells are taken by position: name, phone, type, balance.
    EXPECT_EQ(result.newCount, 2);
    EXPECT_TRUE(result.warnings.isEmpty()) << text(result.warnings);
    // A real header alone is neither counted as skipped nor warned about, unlike the record above.
    result = importAccounts(csv(QStringLiteral("Müşteri Adı;Telefon;Tür;Güncel Bakiye\n")));
    EXPECT_EQ(result.newCount + result.updatedCount + result.skippedCount, 0);
    EXPECT_TRUE(result.warnings.isEmpty());

    // Blank lines and lines of empty cells count as no rows at all, so they add nothing to the
    // skipped count.
    result = importProducts(csv(QStringLiteral("\n ; \n")));
    EXPECT_EQ(result.warnings, QStringList { "Dosya boş." });
    EXPECT_EQ(catalog::importResultText(result), QStringLiteral("İşlenecek kayıt bulunamadı."));
}

// What an export writes reads back as updates of the same products, whatever the file does not carry
// staying as it was; products without a barcode are found by their name.
TEST_F(DataTransferTest, ProductExportsImportBackAsUpdatesOnly)
{
    // Fixes the date in the proposed file name.
    clock->set(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    // VAT rate, unit and critical stock have no column in the export, and the stock has a
    // fraction; all of them must survive the way back.
    addProduct({ { "barcode", "8690000000011" }, { "name", "Peynir" }, { "category", "Şarküteri" }, { "price", 12.5 },
        { "buy_price", 8.0 }, { "stock", 2.4 }, { "vat_rate", 20 }, { "unit_type", "Kg" }, { "critical_stock", 2 } });
    // Neither this product nor the next has a barcode, so reading them back depends on their names
    // being unique.
    addProduct({ { "name", "Un" }, { "category", "Hammadde" }, { "price", 3.0 }, { "stock", 9 }, { "is_raw_material", 1 } });
    addProduct({ { "name", "Poşet" }, { "price", 0.25 }, { "stock", 0 }, { "is_stock_tracked", 0 }, { "vat_rate", 18 } });
    // A name that looks like a formula has to be written as text, or a spreadsheet would show 2 in
    // its place.
    addProduct({ { "barcode", "8690000000028" }, { "name", "=1+1" }, { "price", 1.0 }, { "stock", 1 } });
    const QString before = catalogueSnapshot();

    // The user types .csv, but the file is written as rapor.xlsx and nothing appears under the
    // typed name.
    dialogs.saveAnswers.enqueue(files.filePath(QStringLiteral("rapor.csv")));
    const catalog::DataExportResult exported = test::await(transfer().exportProductsToExcel());
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    EXPECT_EQ(dialogs.saveRequests.first().title, QStringLiteral("Ürün listesini kaydet"));
    EXPECT_EQ(dialogs.saveRequests.first().proposedName, QStringLiteral("tarvo_urunler_20250305.xlsx"));
    EXPECT_EQ(dialogs.saveRequests.first().extension, QStringLiteral("xlsx"));
    const QString path = files.filePath(QStringLiteral("rapor.xlsx"));
    // Raw materials and products without stock tracking are exported too.
    EXPECT_EQ(exported.exportedCount, 4);
    EXPECT_EQ(exported.filePath, path);
    EXPECT_TRUE(exported.warnings.isEmpty());
    EXPECT_EQ(opener.openedFiles, QStringList { path });
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("rapor.csv"))));

    const auto workbook = test::readXlsxFile(path);
    ASSERT_TRUE(workbook);
    ASSERT_EQ(workbook->sheetNames(), QStringList { "Ürünler" });
    const test::XlsxSheet& sheet = workbook->sheets.first();
    // Walks A1, B1 and onwards, one letter for each header; with six headers the last is F1 and G1
    // has to be empty.
    int column = 0;
    for (const QString& header : catalog::productTransferHeaders()) {
        const test::XlsxCell* cell = sheet.cell(QString(QChar(char16_t(u'A' + column++))) + QLatin1Char('1'));
        ASSERT_TRUE(cell && cell->isText()) << header.toStdString();
        EXPECT_EQ(cell->text, header);
    }
    EXPECT_FALSE(sheet.cell("G1"));
    // Prices are texts with a dot and two decimals, while stocks use a decimal comma and drop it
    // for whole numbers. The rows follow the order in which the products were added.
    for (const auto& [reference, value] : QList<QPair<QString, QString>> { { "A2", "8690000000011" }, { "D2", "8.00" },
             { "E2", "12.50" }, { "F2", "2,4" }, { "F3", "9" }, { "E4", "0.25" }, { "B5", "=1+1" } }) {
        const test::XlsxCell* cell = sheet.cell(reference);
        ASSERT_TRUE(cell) << reference.toStdString();
        EXPECT_TRUE(cell->isText() && !cell->hasFormula) << reference.toStdString();
        EXPECT_EQ(cell->text, value) << reference.toStdString();
    }

    const DataImportResult result = importProducts(path);
    EXPECT_EQ(result.newCount, 0);
    EXPECT_EQ(result.updatedCount, 4);
    EXPECT_TRUE(result.warnings.isEmpty()) << text(result.warnings);
    // The snapshot covers the journal as well, so an unchanged stock must not add a movement. The
    // 2,4 read back has to leave 2.4 in place, although a new product's 12,5 is cut to 12.
    EXPECT_EQ(catalogueSnapshot(), before);

    // The products screen's own list export ("Excel'e Aktar", with numeric cells and a VAT column).
    open();
    screen->exportButton()->click();
    // The click does not hand back anything to await, so the opened file marks the end; the first
    // entry came from the export above.
    ASSERT_TRUE(test::waitFor([&] { return opener.openedFiles.size() == 2; }, tarvo::test::kWaitLimitMs));
    const DataImportResult fromScreen = importProducts(opener.openedFiles.last());
    EXPECT_EQ(fromScreen.newCount, 0);
    EXPECT_EQ(fromScreen.updatedCount, 4);
    EXPECT_TRUE(fromScreen.warnings.isEmpty()) << text(fromScreen.warnings);
    EXPECT_EQ(catalogueSnapshot(), before);
}

TEST_F(DataTransferTest, ImportUpdatesOnlyWhatTheFileCarries)
{
    // Its stock, category, buying price, VAT rate and unit differ from what a new product would
    // get, so a value reset to a default would show.
    const qint64 id = addProduct({ { "barcode", "8690000000011" }, { "name", "Peynir" }, { "category", "Şarküteri" },
        { "price", 12.5 }, { "buy_price", 8.0 }, { "stock", 4 }, { "vat_rate", 20 }, { "unit_type", "Kg" } });
    // Two products without a barcode share a name: a row of that name cannot tell them apart.
    addProduct({ { "name", "Simit" }, { "price", 5.0 } });
    addProduct({ { "name", "Simit" }, { "price", 6.0 } });
    const qint64 movementsBefore = movements();

    // The first row finds its product although the barcode is typed with blanks. Its category and
    // buying price are blank, which for an existing product means keep the old value, not clear
    // it.
    const DataImportResult result = importProducts(csv(QStringLiteral("Barkod;Ürün Adı;Kategori;Alış Fiyatı;Satış Fiyatı;Stok\n"
                                                                      "869 0000 000011;Beyaz Peynir;;;14;10\n"
                                                                      ";Simit;;;7;\n")));
    // The Simit row could mean either of two products, so it updates neither and is added as a
    // third.
    EXPECT_EQ(result.updatedCount, 1);
    EXPECT_EQ(result.newCount, 1);
    const QVariantMap row = onDb([id](data::Sql& sql) {
        return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { id }).value_or(QVariantMap {});
    });
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Beyaz Peynir"));
    EXPECT_EQ(row.value("category").toString(), QStringLiteral("Şarküteri"));
    EXPECT_DOUBLE_EQ(row.value("buy_price").toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 14.0);
    EXPECT_EQ(row.value("vat_rate").toInt(), 20);
    EXPECT_EQ(row.value("unit_type").toString(), QStringLiteral("Kg"));
    // Just one more movement, because the new Simit has a blank stock and so nothing to journal.
    EXPECT_EQ(movements(), movementsBefore + 1); // the stock edit 4 → 10
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Simit'"), 3);
}

TEST_F(DataTransferTest, AccountsMatchByNameOrPhoneWithinTheirType)
{
    // Each account tests one way of matching: 1 by name in another case, 2 by a phone written
    // differently, 3 by its exact name with a blank balance, and the last by name within the
    // supplier type.
    exec("INSERT INTO cari_accounts (id, name, type, phone, balance, created_at) VALUES "
         "(1, 'İlker Yılmaz', 'customer', '0532 111 22 33', 100, '2026-01-01T09:00:00'),"
         "(2, 'Ayşe', 'customer', '05554443322', 0, '2026-01-01T09:00:00'),"
         "(3, 'Kadir', 'customer', NULL, 40, '2026-01-01T09:00:00'),"
         "(1000005, 'Toptan A.Ş.', 'supplier', NULL, -250, '2026-01-01T09:00:00')");
    const DataImportResult result = importAccounts(csv(QStringLiteral("Müşteri Adı;Telefon;Tür;Güncel Bakiye\n"
                                                                      "İLKER YILMAZ;;customer;150\n"
                                                                      "Ayşe K.;0 555 444 33 22;müşteri;-150\n"
                                                                      "Toptan A.Ş.;;customer;10\n"
                                                                      "Toptan A.Ş.;;Tedarikçi;-300\n"
                                                                      "Yeni Cari;;s;1.250\n"
                                                                      "Kadir;;;\n"
                                                                      ";0532;;5\n")));
    // The new one is the customer "Toptan A.Ş."; the updates are İlker, Ayşe, the supplier and
    // Kadir. Rows 6 and 8 are skipped, the second for having no name.
    EXPECT_EQ(catalog::importResultText(result), QStringLiteral("Başarıyla 5 kayıt işlendi (1 yeni, 4 güncelleme). 2 satır atlandı."));
    // Warnings and skips are separate: row 5 is warned about yet counted as an update, and row 8
    // is skipped without a message.
    EXPECT_EQ(result.warnings, (QStringList { "Satır 5: tedarikçi bakiyesi içe aktarmayla değişmez.",
                                   "Satır 6: \"Güncel Bakiye\" okunamadı (1.250), atlandı." }))
        << text(result.warnings);

    // The name takes the file's spelling, while the blank phone cell leaves the stored number
    // alone.
    const QVariantMap ilker = accountByName(QStringLiteral("İLKER YILMAZ"), "customer");
    EXPECT_EQ(ilker.value("id").toLongLong(), 1);
    EXPECT_DOUBLE_EQ(ilker.value("balance").toDouble(), 150);
    EXPECT_EQ(ilker.value("phone").toString(), QStringLiteral("0532 111 22 33"));
    // The phones agree once blanks are dropped, 0 555 444 33 22 against 05554443322, so the
    // account is found under its old name and renamed. The phone is then stored as typed.
    const QVariantMap ayse = accountByName(QStringLiteral("Ayşe K."), "customer");
    EXPECT_EQ(ayse.value("id").toLongLong(), 2);
    EXPECT_DOUBLE_EQ(ayse.value("balance").toDouble(), -150);
    EXPECT_EQ(ayse.value("phone").toString(), QStringLiteral("0 555 444 33 22"));
    // Unlike a blank product cell, a blank balance counts as 0 and replaces the stored 40.
    EXPECT_DOUBLE_EQ(accountByName(QStringLiteral("Kadir"), "customer").value("balance").toDouble(), 0);
    // A customer row named like a supplier is a customer of its own; the mirror keeps its balance.
    const QVariantMap customer = accountByName(QStringLiteral("Toptan A.Ş."), "customer");
    ASSERT_FALSE(customer.isEmpty());
    EXPECT_LT(customer.value("id").toLongLong(), accounts::kSupplierCariIdOffset);
    EXPECT_DOUBLE_EQ(customer.value("balance").toDouble(), 10);
    EXPECT_DOUBLE_EQ(accountByName(QStringLiteral("Toptan A.Ş."), "supplier").value("balance").toDouble(), -250);
    // Imported balances are set directly, with no transaction row for the difference.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cari_transactions"), 0);

    // The export lists them by name with the balances as two-decimal texts, and reads back unchanged.
    const QString before = catalogueSnapshot();
    const QString path = files.filePath(QStringLiteral("cariler.xlsx"));
    // A path given by the caller takes the place of the save dialog.
    const catalog::DataExportResult exported = test::await(transfer().exportCariAccountsToExcel(path));
    // The four accounts seeded above and the customer the import added.
    EXPECT_EQ(exported.exportedCount, 5);
    const auto workbook = test::readXlsxFile(path);
    ASSERT_TRUE(workbook);
    ASSERT_EQ(workbook->sheetNames(), QStringList { "Cariler" });
    const test::XlsxSheet& sheet = workbook->sheets.first();
    EXPECT_EQ(sheet.cell("A1")->text, QStringLiteral("Müşteri Adı"));
    EXPECT_EQ(sheet.cell("A2")->text, QStringLiteral("Ayşe K."));
    EXPECT_EQ(sheet.cell("D2")->text, QStringLiteral("-150.00"));
    EXPECT_EQ(sheet.cell("C2")->text, QStringLiteral("customer"));
    const DataImportResult again = importAccounts(path);
    EXPECT_EQ(again.updatedCount, 5);
    EXPECT_EQ(again.newCount, 0);
    // The supplier row is in this file too, but its balance equals the stored -250, so the warning
    // about supplier balances does not appear.
    EXPECT_TRUE(again.warnings.isEmpty()) << text(again.warnings);
    EXPECT_EQ(catalogueSnapshot(), before);
}

TEST_F(DataTransferTest, ARefusedRowIsUndoneAloneAndAFailureOrCancelWritesNothing)
{
    // Barcode 1 is the one that the first row of the next two files updates.
    const qint64 old = addProduct({ { "barcode", "1" }, { "name", "Eski" }, { "stock", 2 } });
    exec("CREATE TRIGGER refuse_name BEFORE INSERT ON products WHEN NEW.name = 'Yasak' "
         "BEGIN SELECT RAISE(ABORT, 'yasak ürün'); END");
    // No header here, so records start at row 1 and the cells are taken in the usual order, with
    // the stock sixth.
    DataImportResult result = importProducts(csv(QStringLiteral("1;Eski;;;;5\n2;Yasak;;;;7\n3;Yeni;;;;4\n")));
    EXPECT_EQ(result.updatedCount, 1);
    EXPECT_EQ(result.newCount, 1);
    EXPECT_EQ(result.warnings, QStringList { "Satır 2: \"Yasak\" eklenemedi." });
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Yasak'"), 0);
    // The refused row's opening stock was 7, so no movement of 7 may remain, while the rows before
    // and after it are kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE change_amount = 7"), 0);
    EXPECT_EQ(stockOf(old), 5);

    // A failure that is no refusal of the row, on the last row: everything before it is undone.
    exec("CREATE TRIGGER break_late BEFORE INSERT ON products WHEN NEW.name = 'Son' "
         "BEGIN SELECT abs(-9223372036854775807 - 1); END");
    // SQLite's abs fails with an integer overflow on the smallest 64-bit integer, which is written
    // as a subtraction because its digits alone would be read as a real number. The error differs
    // in kind from the RAISE(ABORT) above, so it ends the whole import.
    exec("CREATE TRIGGER break_late_account BEFORE INSERT ON cari_accounts WHEN NEW.name = 'Son' "
         "BEGIN SELECT abs(-9223372036854775807 - 1); END");
    QString before = catalogueSnapshot();
    const QString failure
        = importFailure([&] { importProducts(csv(QStringLiteral("1;Eski;;;;9\n4;Dört;;;;1\n5;Son;;;;1\n"))); });
    // Just the start is compared, as the rest of the message is not fixed here.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Kayıtlar yazılamadı, hiçbir değişiklik yapılmadı"))) << failure.toStdString();
    EXPECT_EQ(catalogueSnapshot(), before);
    // Ali's row is good and comes first, so the unchanged snapshot shows that it was undone with
    // the failing one.
    EXPECT_FALSE(importFailure([&] { importAccounts(csv(QStringLiteral("Ali;;;5\nSon;;;1\n"))); }).isEmpty());
    EXPECT_EQ(catalogueSnapshot(), before);

    // "İptal" after two rows were written: the job stops at the next row and nothing stays.
    for (const bool products : { true, false }) {
        auto progress = std::make_shared<catalog::ImportProgress>();
        QList<qint64> seen;
        // The callback holds a raw pointer because a shared one stored inside the object it points
        // to would keep that object alive for good. The loop's own shared pointer outlives the
        // awaited import.
        progress->afterRow = [&seen, raw = progress.get()](qint64 done) {
            seen.append(done);
            if (done == 2)
                raw->cancel();
        };
        // Both imports can read this file: products take the first cell as barcode, accounts take
        // it as the name.
        const QString file = csv(QStringLiteral("6;Altı;;;;1\n7;Yedi;;;;1\n8;Sekiz;;;;1\n"));
        result = products ? importProducts(file, progress) : importAccounts(file, progress);
        // A cancel comes back as a refusal in the result and is not thrown, so the caller needs no
        // catch for it.
        EXPECT_EQ(result.refusal, QStringLiteral("İçe aktarma iptal edildi; hiçbir kayıt yazılmadı."));
        // The third row is not reported, although the total already counts it.
        EXPECT_EQ(seen, (QList<qint64> { 1, 2 }));
        EXPECT_EQ(progress->total.load(), 3);
        EXPECT_EQ(catalogueSnapshot(), before);
    }

    // An unreadable file is refused before anything is written.
    EXPECT_EQ(importFailure([&] { importProducts(writeFile(QStringLiteral("bozuk.xlsx"), "PK\x03\x04 bozuk")); }),
        QStringLiteral("Dosya bir Excel (.xlsx) çalışma kitabı değil."));
    // The fixture's cached service still has the old limits, so a second one is built from
    // transferServices(). Three rows against a limit of two must fail the whole file, not cut it
    // short.
    limits.maxRows = 2;
    EXPECT_EQ(importFailure([&] {
        catalog::DataTransferService limited(transferServices());
        test::await(limited.importProductsFromFile(csv(QStringLiteral("1;a\n2;b\n3;c\n"))));
    }),
        QStringLiteral("Dosyada 2 satırdan fazla kayıt var."));
    EXPECT_EQ(catalogueSnapshot(), before);
}

// Rights are tested first, one signed-in user after another, and then the lock with a user who
// holds them all.
TEST_F(DataTransferTest, EachOperationNeedsItsRightAndProductImportsTheCatalogueLock)
{
    // The flags say which of the four operations this set of rights allows.
    struct Case {
        const char* permissions;
        bool productImport, accountImport, productExport, accountExport;
    };
    const QString file = csv(QStringLiteral("1;Çay\n"));
    // Adding without editing is not enough, since an import may do both. The list right opens the
    // export of its own section and no import, and rights in one section give nothing in the
    // other.
    for (const Case& c : QList<Case> {
             { R"({"urunler":{"urun_ekleyebilir":true}})", false, false, false, false },
             { R"({"urunler":{"urun_ekleyebilir":true,"urun_duzenleyebilir":true}})", true, false, false, false },
             { R"({"musteriler":{"musteri_ekleyebilir":true,"musteri_duzenleyebilir":true}})", false, true, false, false },
             { R"({"urunler":{"liste_gorebilir":true},"musteriler":{"musteri_duzenleyebilir":true}})", false, false, true, false },
             { R"({"musteriler":{"liste_gorebilir":true}})", false, false, false, true },
         }) {
        // The service built in the first round stays in use and finds the new user through the
        // session it points to.
        signInWithJson(QString::fromUtf8(c.permissions));
        const QString before = catalogueSnapshot();
        const DataImportResult products = importProducts(file);
        EXPECT_EQ(products.refusal.isEmpty(), c.productImport) << c.permissions;
        const DataImportResult accountsResult = importAccounts(file);
        EXPECT_EQ(accountsResult.refusal.isEmpty(), c.accountImport) << c.permissions;
        // Just the cases without any import right can compare the snapshot, as in the others one
        // of the two imports has written a row.
        if (!c.productImport && !c.accountImport) {
            EXPECT_EQ(products.refusal, QStringLiteral("Bu işlem için yetkiniz yok."));
            EXPECT_EQ(catalogueSnapshot(), before);
        }
        const QString path = files.filePath(QStringLiteral("yetki.xlsx"));
        // Both exports use the same path, so the file is removed before each to give them the same
        // start.
        QFile::remove(path);
        const auto productExport = test::await(transfer().exportProductsToExcel(path));
        // The path is set when a file was written, so its presence stands for a permitted export.
        EXPECT_EQ(productExport.filePath.has_value(), c.productExport) << c.permissions;
        QFile::remove(path);
        const auto accountExport = test::await(transfer().exportCariAccountsToExcel(path));
        EXPECT_EQ(accountExport.filePath.has_value(), c.accountExport) << c.permissions;
        if (!c.accountExport) {
            EXPECT_EQ(accountExport.warnings, QStringList { "Bu işlem için yetkiniz yok." });
        }
    }

    signInWithJson(everyTransferRight());
    // The cached service sees this at once, because the mode is read from the fixture at each
    // call. The user now holds every right, so the refusal can come from the lock alone.
    catalogMode = QStringLiteral("central_branch");
    const QString before = catalogueSnapshot();
    const DataImportResult locked = importProducts(file);
    EXPECT_EQ(locked.refusal, QStringLiteral("Merkezi katalog modunda yalnızca merkez kasa ürün düzenleyebilir."));
    EXPECT_EQ(catalogueSnapshot(), before);
    EXPECT_TRUE(importAccounts(file).refusal.isEmpty()); // accounts are not part of the catalogue
}

TEST_F(DataTransferTest, ExportFailuresAndCancelledDialogsWriteNoFile)
{
    addProduct({ { "name", "Çay" } });
    // Cancelled, or answered with blanks.
    dialogs.saveAnswers.enqueue(QString());
    // Two answers are queued for two exports, one taken by each; a name of blanks has to count as
    // a cancel and not become a file called .xlsx.
    dialogs.saveAnswers.enqueue(QStringLiteral("   "));
    for (int i = 0; i < 2; ++i) {
        const auto cancelled = test::await(transfer().exportProductsToExcel());
        EXPECT_EQ(cancelled.warnings, QStringList { "Kayıt iptal edildi." });
        EXPECT_FALSE(cancelled.filePath);
    }
    // A folder that does not exist: the failure is named and no file or leftover appears.
    const QString missing = files.filePath(QStringLiteral("yok/urunler.xlsx"));
    // The folder "yok" is not created for the user; the export fails and reports it as a warning,
    // not as an exception.
    const auto failed = test::await(transfer().exportProductsToExcel(missing));
    ASSERT_EQ(failed.warnings.size(), 1);
    // The message names the operation first and the workbook error after it; the reason at the end
    // depends on the system and is not compared.
    EXPECT_TRUE(failed.warnings.first().startsWith(QStringLiteral("Ürün dışa aktarma hatası: Excel dosyası kaydedilemedi: ")))
        << failed.warnings.first().toStdString();
    EXPECT_EQ(failed.exportedCount, 0);
    const auto failedAccounts = test::await(transfer().exportCariAccountsToExcel(missing));
    // value(0) gives an empty string for an empty list, so a missing warning fails the check
    // instead of reading past the end.
    EXPECT_TRUE(failedAccounts.warnings.value(0).startsWith(QStringLiteral("Cari dışa aktarma hatası: ")));
    EXPECT_TRUE(opener.openedFiles.isEmpty());
    // Hidden files are listed too, so a temporary file left by a failed save would be found. No
    // test file was written into this folder, so the list must be empty.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList {});
}
