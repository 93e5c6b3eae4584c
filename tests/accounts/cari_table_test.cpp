/*
 * Drives the paged account table without showing it, by setting its inputs and pressing its own
 * buttons, then reading labels, cells and the filtered rows. Each call to setInputs() replaces
 * rows, search text and callbacks together, and the table filters, totals and pages from them. The
 * cases cover page arithmetic, the return to the first page, Turkish letter case in searches,
 * hidden amounts, and row widgets that outlive the account they first showed. Helpers build
 * numbered customers whose id, balance and open amount are all the same number, which makes totals
 * easy to work out.
 */
#include "accounts/ui/paginated_account_table.h"
#include "core/ui/kit_label.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using accounts::AccountTableRow;
using accounts::ui::CariTableVariant;
using accounts::ui::PaginatedAccountTable;
using accounts::ui::PaginatedAccountTableInputs;

namespace {

// Names are padded to two digits, "Müşteri 01" to "Müşteri 30", so a search for "müşteri 1" finds
// 10 to 19 and not 01.
QList<AccountTableRow> customers(int count)
{
    QList<AccountTableRow> rows;
    for (int i = 1; i <= count; ++i) {
        AccountTableRow row;
        row.id = i;
        row.name = QStringLiteral("Müşteri %1").arg(i, 2, 10, QLatin1Char('0'));
        row.balance = i;
        row.remaining = i;
        rows.append(row);
    }
    return rows;
}

PaginatedAccountTableInputs inputsOf(QList<AccountTableRow> rows, CariTableVariant kind = CariTableVariant::customer)
{
    PaginatedAccountTableInputs inputs;
    inputs.rows = std::move(rows);
    inputs.kind = kind;
    // Only the detail action is set. Tests that want the edit button have to add its callback
    // themselves.
    inputs.onDetail = [](const AccountTableRow&) {};
    return inputs;
}

QString cell(PaginatedAccountTable& table, int row, int column)
{
    // A position without an item reads as an empty string, so a missing cell fails the text
    // comparison instead of crashing the test.
    QTableWidgetItem* item = table.table()->item(row, column);
    return item ? item->text() : QString();
}

void choosePageSize(PaginatedAccountTable& table, int size)
{
    QComboBox* box = table.pageSizeBox();
    const int index = box->findData(size);
    // Changing the index from code does not emit activated(), which a combo box sends only for a
    // choice by the user, so the helper emits it as well.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

TEST(PaginatedAccountTable, PagesCountAndNumberTheRowsForEveryPageSize)
{
    // The page count rounds up: 30 rows by 25 make 2 pages, the last starting at 26, and by 10
    // they make 3, the last starting at 21. With 10 rows and size 25 the footer must stop at 10,
    // not 25.
    const struct {
        int rows;
        int size;
        const char* footer;
        const char* pages;
        const char* lastFooter; // after pressing "Sonraki" until the last page
        int lastFirstOrder;
    } cases[] = {
        { 10, 10, "10 kayıttan 1 ile 10 arasındakiler", "1 / 1", "10 kayıttan 1 ile 10 arasındakiler", 1 },
        { 10, 25, "10 kayıttan 1 ile 10 arasındakiler", "1 / 1", "10 kayıttan 1 ile 10 arasındakiler", 1 },
        { 30, 25, "30 kayıttan 1 ile 25 arasındakiler", "1 / 2", "30 kayıttan 26 ile 30 arasındakiler", 26 },
        { 30, 10, "30 kayıttan 1 ile 10 arasındakiler", "1 / 3", "30 kayıttan 21 ile 30 arasındakiler", 21 },
    };
    for (const auto& c : cases) {
        PaginatedAccountTable table;
        table.setInputs(inputsOf(customers(c.rows)));
        // A new table is expected to start at 25 rows a page, so for that size the box is left
        // alone and the default itself is tested.
        if (c.size != 25)
            choosePageSize(table, c.size);
        EXPECT_EQ(table.titleLabel()->text(), QStringLiteral("Müşteriler %1 kişi").arg(c.rows));
        EXPECT_EQ(table.footerLabel()->text(), QString::fromUtf8(c.footer)) << c.rows << "/" << c.size;
        EXPECT_EQ(table.pageLabel()->text(), QString::fromUtf8(c.pages));
        EXPECT_FALSE(table.previousButton()->isEnabled());
        // The step limit ends the loop even if the button never became disabled. The longest case,
        // 30 rows by 10, needs two clicks.
        for (int step = 0; step < 10 && table.nextButton()->isEnabled(); ++step)
            table.nextButton()->click();
        EXPECT_EQ(table.footerLabel()->text(), QString::fromUtf8(c.lastFooter));
        // The first column numbers rows across the whole list, so the top row of the second page
        // of 25 reads 26, not 1.
        EXPECT_EQ(cell(table, 0, 0), QString::number(c.lastFirstOrder));
        EXPECT_EQ(table.previousButton()->isEnabled(), c.lastFirstOrder > 1);
    }

    PaginatedAccountTable empty;
    empty.setInputs(inputsOf({}));
    EXPECT_EQ(empty.titleLabel()->text(), QStringLiteral("Müşteriler 0 kişi"));
    EXPECT_EQ(empty.emptyLabel()->text(), QStringLiteral("Henüz müşteri kaydı yok"));
    // The table is never shown here, so isVisible() would be false for every part of it.
    // isHidden() tells whether this part was hidden on purpose.
    EXPECT_TRUE(empty.footer()->isHidden());
    EXPECT_TRUE(empty.banner()->text().endsWith(QStringLiteral("0,00")));
}

TEST(PaginatedAccountTable, ANarrowerSearchOrAnotherPageSizeGoesBackToTheFirstPage)
{
    PaginatedAccountTable table;
    table.setInputs(inputsOf(customers(30)));
    table.nextButton()->click();
    // Being on the second page first is what gives the following checks meaning, because from page
    // one a missing reset would go unnoticed.
    ASSERT_EQ(table.pageIndex(), 1);

    PaginatedAccountTableInputs narrowed = inputsOf(customers(30));
    // The leading blanks must be ignored and "İ" must match "i". The ten hits fit on one page, so
    // staying on the second would show nothing.
    narrowed.searchText = QStringLiteral("  MÜŞTERİ 1");
    table.setInputs(narrowed);
    EXPECT_EQ(table.filteredRows().size(), 10); // "Müşteri 10" … "Müşteri 19"
    EXPECT_EQ(table.pageLabel()->text(), QStringLiteral("1 / 1"));

    table.setInputs(inputsOf(customers(30)));
    table.nextButton()->click();
    // By 25 the second page starts at row 26. After the switch to 10 the table goes to the first
    // page instead of looking for the page that holds that row.
    choosePageSize(table, 10);
    EXPECT_EQ(table.pageIndex(), 0);
    EXPECT_EQ(table.pageLabel()->text(), QStringLiteral("1 / 3"));

    // An empty search result has its own message, different from the one for a list with no
    // customers at all.
    narrowed.searchText = QStringLiteral("yok böyle biri");
    table.setInputs(narrowed);
    EXPECT_EQ(table.emptyLabel()->text(), QStringLiteral("Aramaya uygun müşteri bulunamadı"));
}

TEST(PaginatedAccountTable, SearchesPhoneAndTaxNumberFieldByFieldAndTotalsEveryMatchingRow)
{
    QList<AccountTableRow> rows = customers(30);
    for (AccountTableRow& row : rows) {
        row.phone = QStringLiteral("0532 000 %1").arg(row.id, 4, 10, QLatin1Char('0'));
        row.taxNumber = QStringLiteral("VKN%1").arg(row.id * 7);
    }
    // Index 3 is the account with id 4. Finding it by "ışık" needs Turkish case rules, since plain
    // lower-casing turns "I" into "i" and not "ı".
    rows[3].name = QStringLiteral("IŞIK Gıda");
    PaginatedAccountTable table;
    PaginatedAccountTableInputs inputs = inputsOf(rows);

    inputs.searchText = QStringLiteral("0532 000");
    table.setInputs(inputs);
    EXPECT_EQ(table.filteredRows().size(), 30);
    // The open total covers every matching row, not only the 25 on the page.
    EXPECT_DOUBLE_EQ(table.totalStillOpen(), 465);
    // The sum is 1 + 2 + … + 30 = 465. The first page alone would give 325.
    EXPECT_EQ(table.banner()->text(), QStringLiteral("Listelenen müşterilerden kalan alacağınız: 465,00"));

    // Tax numbers are 7 times the id, and 203 / 7 = 29, so only account 29 matches. The lower-case
    // text also shows that case does not matter here.
    inputs.searchText = QStringLiteral("vkn203");
    table.setInputs(inputs);
    ASSERT_EQ(table.filteredRows().size(), 1);
    EXPECT_EQ(table.filteredRows()[0].id, 29);

    inputs.searchText = QStringLiteral("ışık");
    table.setInputs(inputs);
    ASSERT_EQ(table.filteredRows().size(), 1);
    EXPECT_EQ(table.filteredRows()[0].id, 4);

    // Fields are searched one by one: nothing runs from the name into the phone.
    inputs.searchText = QStringLiteral("01 0532");
    // Joined by a blank, "Müşteri 01" and "0532 000 0001" would contain this text, so an empty
    // result shows that the fields are kept apart.
    table.setInputs(inputs);
    EXPECT_TRUE(table.filteredRows().isEmpty());
}

TEST(PaginatedAccountTable, WritesGroupedAmountsAndHidesThemWithoutTheRight)
{
    AccountTableRow big { QStringLiteral("Büyük"), 2500000.5, 2500000.5, 1 };
    // The supplier row carries both -150 and 150, and the table has to print "150,00" without a
    // sign in either amount column checked below.
    AccountTableRow supplierDebt { QStringLiteral("Toptancı"), -150, 150, 2 };
    PaginatedAccountTable table;
    table.setInputs(inputsOf({ big }));
    EXPECT_EQ(cell(table, 0, 2), QStringLiteral("2.500.000,50"));
    EXPECT_EQ(cell(table, 0, 3), QStringLiteral("0,00"));

    table.setInputs(inputsOf({ supplierDebt }, CariTableVariant::supplier));
    EXPECT_EQ(table.titleLabel()->text(), QStringLiteral("Toptancılar 1 firma"));
    EXPECT_EQ(cell(table, 0, 2), QStringLiteral("150,00"));
    EXPECT_EQ(cell(table, 0, 4), QStringLiteral("150,00"));
    EXPECT_EQ(table.table()->item(0, 4)->foreground().color(), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(table.banner()->text(), QStringLiteral("Listelenen toptancılara kalan borcunuz: 150,00"));
    // The inputs have no edit or delete action, so these buttons are not made and the accessors
    // return null.
    EXPECT_EQ(table.editButton(0), nullptr);
    EXPECT_EQ(table.deleteButton(0), nullptr);

    PaginatedAccountTableInputs hidden = inputsOf({ supplierDebt }, CariTableVariant::supplier);
    // The title still counts the firms, as that is no amount, but the banner disappears completely
    // because its text is built around the total.
    hidden.showAmounts = false;
    table.setInputs(hidden);
    for (int column : { 2, 3, 4 })
        EXPECT_EQ(cell(table, 0, column), QStringLiteral("—"));
    EXPECT_TRUE(table.banner()->isHidden());
    EXPECT_EQ(table.titleLabel()->text(), QStringLiteral("Toptancılar 1 firma"));
}

// The page's cells and row buttons are kept from one search to the next: they must show and act on
// the account their row holds now, and a row that is no longer open loses the red of the one before.
TEST(PaginatedAccountTable, KeptRowsShowAndActOnTheAccountsOfTheLatestSearch)
{
    QList<AccountTableRow> rows = customers(3);
    rows[0].remaining = 0;
    rows[0].balance = 0; // nothing open on "Müşteri 01"
    // Declared before the table, so the lists that the callbacks refer to still exist when the
    // table is destroyed.
    QList<qint64> detailed, edited;
    PaginatedAccountTableInputs inputs = inputsOf(rows);
    inputs.onDetail = [&detailed](const AccountTableRow& row) { detailed.append(row.id); };
    inputs.onEdit = [&edited](const AccountTableRow& row) { edited.append(row.id); };
    PaginatedAccountTable table;
    table.setInputs(inputs);

    // Copies the inputs as they are at the time of the call, so an action removed from them later
    // is gone from the next search on.
    const auto search = [&](const QString& text) {
        PaginatedAccountTableInputs next = inputs;
        next.searchText = text;
        table.setInputs(next);
    };
    search(QStringLiteral("03"));
    ASSERT_EQ(table.table()->rowCount(), 1);
    EXPECT_EQ(cell(table, 0, 1), QStringLiteral("Müşteri 03"));
    EXPECT_EQ(table.table()->item(0, 4)->foreground().color(), QColor(0xD3, 0x2F, 0x2F));
    table.detailButton(0)->click();
    table.editButton(0)->click();

    search(QStringLiteral("01"));
    ASSERT_EQ(table.table()->rowCount(), 1);
    EXPECT_EQ(cell(table, 0, 1), QStringLiteral("Müşteri 01"));
    // Asks for the role's raw data because foreground() returns a default brush when nothing is
    // set. An invalid value shows that the red set for "Müşteri 03" was really removed from the
    // kept cell.
    EXPECT_FALSE(table.table()->item(0, 4)->data(Qt::ForegroundRole).isValid());
    table.detailButton(0)->click();

    // Without the edit action the row buttons are made again, without it.
    inputs.onEdit = nullptr;
    search(QString());
    ASSERT_EQ(table.table()->rowCount(), 3);
    EXPECT_EQ(table.editButton(0), nullptr);
    table.detailButton(2)->click();

    // Clicks went to row 0 showing account 3, row 0 showing account 1 and row 2 showing account 3.
    // A button tied to the account it was made for would have reported 3 on the second click.
    EXPECT_EQ(detailed, (QList<qint64> { 3, 1, 3 }));
    EXPECT_EQ(edited, (QList<qint64> { 3 }));
}
