/*
 * Checks the printed account statement at three levels: the rows computed from movements, the file
 * name of the print job, and the finished PDF read back as text. The PDF tests build the document
 * against a fresh database and a fixed clock, extract its text page by page and look for whole
 * lines, so column order counts as well as content. The running balance comes from the movements
 * alone, while the closing box shows the balance stored on the account, and several cases make the
 * two differ to keep them apart.
 */
#include "accounts_fixture.h"

#include "accounts/cari_statement.h"
#include "core/date_time_text.h"
#include "devices/pdf_tools.h"
#include "support/await.h"
#include "support/recording_print_hand_off.h"

#include <QRegularExpression>

using namespace tarvo;
using accounts::CariAccount;
using accounts::CariMovement;

namespace {

CariMovement movement(const QString& type, double amount, const QString& date, std::optional<QString> description = std::nullopt)
{
    CariMovement m;
    m.type = type;
    m.amount = amount;
    m.date = date;
    m.description = std::move(description);
    return m;
}

CariAccount account(qint64 id, const QString& name, const QString& type, double balance, std::optional<QString> phone = std::nullopt)
{
    CariAccount a;
    a.id = id;
    a.name = name;
    a.type = type;
    a.balance = balance;
    a.phone = std::move(phone);
    return a;
}

// The text of the document as an outside reader sees it, blanks folded, page by page.
QStringList pagesOf(test::PdfTools& tools, const QByteArray& pdf)
{
    QStringList pages = tools.text(pdf).split(QLatin1Char('\f'));
    for (QString& page : pages)
        page = page.simplified();
    // The form feed that ends the last page leaves an empty piece after the split, which would
    // count as one page too many. Only trailing blanks go, so an empty page in the middle still
    // shows up.
    while (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

class CariStatementTest : public test::AccountsTest {
protected:
    // The fixed time makes the report date "14.03.2025 10:05" and the document number's ending
    // "20250314" predictable.
    CariStatementTest() { clock->set(QDateTime(QDate(2025, 3, 14), QTime(10, 5, 30))); }

    QByteArray build(CariAccount a, QList<CariMovement> movements)
    {
        return test::await(accounts::buildCariStatementPdf(*db, *clock, std::move(a), std::move(movements)));
    }
    void setCompany(const QVariant& name)
    {
        // The old row is deleted first so that one test can call this twice with the same id. A
        // null variant leaves a row whose name is NULL, which is not the same case as having no
        // row.
        onDb([name](data::Sql& sql) {
            sql.execute(QStringLiteral("DELETE FROM company_info"));
            sql.execute(QStringLiteral("INSERT INTO company_info (id, my_company_name) VALUES (1, ?)"), { name });
        });
    }
    test::PdfTools tools;
};

} // namespace

TEST_F(CariStatementTest, CustomerDebtThenPaymentPrintsOldestFirstWithTheStoredBalanceBox)
{
    // The blanks around the company name here and around the phone below must be gone on the page,
    // since the expected texts have none.
    setCompany(QStringLiteral("  Çağlar Gıda Ltd.  "));
    // As the service lists them: newest first.
    const QList<CariMovement> movements { movement(QStringLiteral("payment"), 40, QStringLiteral("2025-03-11T09:00:00.000000")),
        movement(QStringLiteral("debt"), 100, QStringLiteral("2025-03-10T16:45:00.000000"), QStringLiteral("  ")) };
    test::RecordingPrintHandOff handOff;
    test::await(accounts::printCariStatement(handOff, *db, *clock,
        account(7, QStringLiteral("A/B: C"), QStringLiteral("customer"), 60, QStringLiteral(" 0532 111 22 33 ")), movements));

    ASSERT_EQ(handOff.requests.size(), 1);
    const platform::PdfHandOffRequest& request = handOff.requests.first();
    EXPECT_EQ(request.jobName, QStringLiteral("cari_ekstre_A_B_ C.pdf"));
    // A4 in points: 210 mm × 72 / 25.4 = 595.28 and 297 mm gives 841.89. The margin of 56.69 is 20
    // mm.
    EXPECT_NEAR(request.format.sizePoints.width(), 595.28, 0.01);
    EXPECT_NEAR(request.format.sizePoints.height(), 841.89, 0.01);
    EXPECT_NEAR(request.format.marginPoints, 56.69, 0.01);
    const QSizeF page = tools.pageSize(request.pdf);
    EXPECT_NEAR(page.width(), 595, 1);
    EXPECT_NEAR(page.height(), 842, 1);

    const QStringList pages = pagesOf(tools, request.pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages.first();
    // The movement lines read date, kind, debt, credit, running balance, with a dash in the unused
    // amount column. The debt gives 0 + 100 = 100 and the payment 100 - 40 = 60. The debt's
    // description is only blanks, so the default word "Borçlandırma" takes its place.
    for (const char* expected : { "CARİ HESAP EKSTRESİ", "Rapor Tarihi: 14.03.2025 10:05", "Çağlar Gıda Ltd.", "Müşteri", "A/B: C",
             "Telefon: 0532 111 22 33", "Belge No", "EKSTRE-7-20250314", "İşlem Tarihi", "İşlem Türü / Evrak", "Borç", "Alacak",
             "Bakiye", "10.03.2025 16:45 Borçlandırma 100,00 ₺ — 100,00 ₺", "11.03.2025 09:00 Tahsilat — 40,00 ₺ 60,00 ₺",
             "TOPLAM GÜNCEL BAKİYE", "Borçlu", "Teslim Eden", "Teslim Alan", "İmza" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("Borçlandırma")), text.indexOf(QStringLiteral("Tahsilat")));
    // The payment row already ends in "60,00 ₺", so the search has to take the last occurrence to
    // find the amount in the box.
    EXPECT_LT(text.indexOf(QStringLiteral("TOPLAM GÜNCEL BAKİYE")), text.lastIndexOf(QStringLiteral("60,00 ₺")));

    // Every face is embedded: the column "emb" of pdffonts says yes for each font.
    const QStringList fonts = test::PdfTools::run(QStringLiteral("pdffonts"), { tools.write(request.pdf, QStringLiteral("fonts.pdf")) })
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    // The pattern is anchored at the line's end, where emb, sub, uni and the two object numbers
    // stand, because font names and types vary in length and may contain blanks.
    for (const QString& line : fonts)
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral(R"(\s+yes\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)")))) << line.toStdString();
}

TEST_F(CariStatementTest, SupplierPurchaseDebtRunsPositiveWhileTheBoxShowsTheStoredBalance)
{
    // The supplier's stored balance is -100, yet its purchase of 100 runs to +100 in the rows: a
    // debt adds to the running balance whatever the account type.
    const QStringList pages = pagesOf(tools,
        build(account(1000003, QStringLiteral("Toptan Un"), QStringLiteral("supplier"), -100),
            { movement(QStringLiteral("debt"), 100, QStringLiteral("2025-03-01T10:00:00"), QStringLiteral("Fatura #A-1 (Alış #3)")) }));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Tedarikçi / Firma")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Fatura #A-1 (Alış #3) 100,00 ₺ — 100,00 ₺"))) << pages[0].toStdString();
    // The word beside the amount depends on the account type as well as the sign: -100 on a
    // supplier is "Borçlu", while -12,50 on a customer in the next test is "Alacaklı".
    EXPECT_TRUE(pages[0].contains(QStringLiteral("TOPLAM GÜNCEL BAKİYE -100,00 ₺ Borçlu"))) << pages[0].toStdString();
}

TEST_F(CariStatementTest, WithoutMovementsOneLineCarriesTheStoredBalance)
{
    // With no rows to add up, the single line takes the stored balance instead of 0, and dashes
    // fill date, debt and credit.
    const QStringList pages = pagesOf(tools, build(account(5, QStringLiteral("Ayşe"), QStringLiteral("customer"), -12.5), {}));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("— Kayıtlı hareket bulunmuyor — — -12,50 ₺"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("-12,50 ₺ Alacaklı")));
    // No company row: the program's name heads the page.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("CARİ HESAP EKSTRESİ Rapor Tarihi: 14.03.2025 10:05 Tarvo"))) << pages[0].toStdString();
}

TEST_F(CariStatementTest, TheCompanyNameIsTheStoredOneTrimmedAndTarvoOnlyWhenMissing)
{
    const CariAccount a = account(5, QStringLiteral("Ayşe"), QStringLiteral("customer"), 0);
    setCompany(QVariant());
    EXPECT_TRUE(pagesOf(tools, build(a, {}))[0].contains(QStringLiteral("Tarvo")));
    // A name of blanks counts as present: it is trimmed to nothing and the heading stays empty,
    // whereas the NULL name above falls back to "Tarvo".
    setCompany(QStringLiteral("   "));
    EXPECT_FALSE(pagesOf(tools, build(a, {}))[0].contains(QStringLiteral("Tarvo")));
}

TEST_F(CariStatementTest, LongListsRunOnToTheNextPagesWithTheHeaderAndCloseWithTheBoxAndSignatures)
{
    // Each row is a debt of 1, one minute after the last, so row i must show a running balance of
    // exactly i. The two-digit padding keeps "Satır 01" from also matching inside "Satır 10".
    QList<CariMovement> movements;
    for (int i = 0; i < 80; ++i)
        movements.append(movement(QStringLiteral("debt"), 1,
            core::isoLocalText(QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(60 * i)),
            QStringLiteral("Satır %1").arg(i + 1, 2, 10, QLatin1Char('0'))));
    const QStringList pages
        = pagesOf(tools, build(account(9, QStringLiteral("Uzun"), QStringLiteral("customer"), 80), movements));
    ASSERT_GE(pages.size(), 2);
    const QString header = QStringLiteral("İşlem Tarihi İşlem Türü / Evrak Borç Alacak Bakiye");
    for (qsizetype p = 0; p + 1 < pages.size(); ++p)
        EXPECT_FALSE(pages[p].contains(QStringLiteral("TOPLAM GÜNCEL BAKİYE"))) << p;
    // Starts at the second page, since the first opens with the title block. A last page may hold
    // just the box and signatures, so the table header is required only where rows are present.
    for (qsizetype p = 1; p < pages.size(); ++p) {
        if (pages[p].contains(QStringLiteral("Satır"))) {
            EXPECT_TRUE(pages[p].startsWith(header)) << pages[p].toStdString();
        }
    }
    EXPECT_TRUE(pages.last().contains(QStringLiteral("TOPLAM GÜNCEL BAKİYE 80,00 ₺ Borçlu")));
    // The two signature blocks stand side by side, so the extracted text gives both captions first
    // and then both "İmza" lines.
    EXPECT_TRUE(pages.last().endsWith(QStringLiteral("Teslim Eden Teslim Alan İmza İmza"))) << pages.last().toStdString();
    // Every row once and in order, none lost or doubled at a break.
    const QString all = pages.join(QLatin1Char(' '));
    qsizetype at = 0;
    for (int i = 1; i <= 80; ++i) {
        // For i = 7 this gives "Satır 07 1,00 ₺ — 7,00 ₺", so a row repeated or skipped at a page
        // break would also upset the balance it is matched with.
        const QString row = QStringLiteral("Satır %1 1,00 ₺ — %2,00 ₺").arg(i, 2, 10, QLatin1Char('0')).arg(i);
        EXPECT_EQ(all.count(row), 1) << i;
        const qsizetype found = all.indexOf(row);
        EXPECT_GT(found, at) << i;
        at = found;
    }
}

TEST(CariStatementRows, SortByStoredTextAndRunFromZeroOnEveryKindOfAccount)
{
    // The stored -60 must not leak into the rows, which start from zero and end at 65.
    const CariAccount supplier = account(1000001, QStringLiteral("T"), QStringLiteral("supplier"), -60);
    const QList<accounts::StatementRow> rows = accounts::buildStatementRows(supplier,
        { movement(QStringLiteral("payment"), 40, QStringLiteral("2025-02-01T08:00:00")),
            movement(QStringLiteral("debt"), 100, QStringLiteral("2025-01-05T12:30:00"), QStringLiteral("  Mal alımı ")),
            movement(QStringLiteral("debt"), 5, QStringLiteral("dün akşam")) });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].dateText, QStringLiteral("05.01.2025 12:30"));
    EXPECT_EQ(rows[0].kindText, QStringLiteral("Mal alımı"));
    // Sorted by text, January comes before February although it was passed second: 0 + 100 = 100,
    // then 100 - 40 = 60, then 60 + 5 = 65.
    EXPECT_DOUBLE_EQ(rows[0].runningBalance, 100);
    EXPECT_EQ(rows[1].kindText, QStringLiteral("Ödeme"));
    EXPECT_DOUBLE_EQ(rows[1].credit, 40);
    EXPECT_DOUBLE_EQ(rows[1].debt, 0);
    EXPECT_DOUBLE_EQ(rows[1].runningBalance, 60);
    // A text that is no date stays as stored and sorts as text ("d" after "2").
    EXPECT_EQ(rows[2].dateText, QStringLiteral("dün akşam"));
    // Without a description the default wording follows the account type: a supplier's debt is
    // "Alış / Borç" and its payment "Ödeme", where a customer has "Borçlandırma" and "Tahsilat".
    EXPECT_EQ(rows[2].kindText, QStringLiteral("Alış / Borç"));
    EXPECT_DOUBLE_EQ(rows[2].runningBalance, 65);
}

TEST(CariStatementJobName, ReplacesTheCharactersFilesCannotHoldAndFallsBackToTheId)
{
    // The name is trimmed, then each forbidden character becomes its own underscore, with no
    // merging: " ?* " leaves "?*", which gives two underscores after the one in the prefix. Inner
    // blanks stay. Only a name that is empty after trimming falls back to the id, here 42.
    const struct {
        const char* name;
        const char* jobName;
    } cases[] = {
        { "A/B: C", "cari_ekstre_A_B_ C.pdf" },
        { "a/b:c", "cari_ekstre_a_b_c.pdf" },
        { "Yılmaz Ticaret", "cari_ekstre_Yılmaz Ticaret.pdf" },
        { " ?* ", "cari_ekstre___.pdf" },
        { "x\\y\"z<>|", "cari_ekstre_x_y_z___.pdf" },
        { "", "cari_ekstre_42.pdf" },
        { "   ", "cari_ekstre_42.pdf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(accounts::cariStatementJobName(account(42, QString::fromUtf8(c.name), QStringLiteral("customer"), 0)),
            QString::fromUtf8(c.jobName))
            << c.name;
}
