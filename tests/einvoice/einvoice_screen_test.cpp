/*
 * Drives the e-invoice form with simulated keys and clicks and checks what it shows, builds, sends
 * and stores. The fixture signs in a cashier, and open() hands the screen the fixture's service,
 * database, clock and scripted date picker, then waits for loading to end. Outcomes come back in
 * two ways: message bars, recorded by an event filter on the screen, and a success box looked up
 * among the screen's children. Customers and products are inserted before open(). Expected
 * amounts, texts and stored columns are written out literally, so a change in rounding, trimming
 * or wording shows up here.
 */
#include "einvoice/ui/einvoice_screen.h"

#include "einvoice_fixture.h"

#include "accounts/customer_service.h"
#include "catalog/product_store.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "support/scripted_date_picker.h"

#include "einvoice/ubl_invoice_payload.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace tarvo::test {
namespace {

using einvoice::ui::EInvoiceScreen;
using einvoice::ui::InvoiceLineRow;

// Keeps text and colour of each bar as values, so an entry can still be checked after its bar
// widget is gone. Tests empty the list themselves when an earlier bar would confuse the next wait.
class EditorBars : public QObject {
public:
    explicit EditorBars(QWidget* page) { page->installEventFilter(this); }
    QList<std::pair<QString, QColor>> bars;
    // Bars queue behind the one shown, so this waits for the text to come up.
    bool has(const QString& text) const
    {
        return waitFor([&] { return std::any_of(bars.cbegin(), bars.cend(), [&](const auto& bar) { return bar.first == text; }); });
    }
    QColor colorOf(const QString& text) const
    {
        // Takes the first bar with this text and does not wait, so has() should have succeeded
        // before. With no match the result is a default QColor, which is invalid.
        for (const auto& bar : bars) {
            if (bar.first == text)
                return bar.second;
        }
        return {};
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // ChildAdded would come too early: Qt sends it while the child is still being constructed,
        // when the cast to SnackBar cannot succeed yet. By ChildPolished the object is complete
        // and its text can be read.
        if (event->type() == QEvent::ChildPolished) {
            if (auto* bar = qobject_cast<core::SnackBar*>(static_cast<QChildEvent*>(event)->child()))
                bars.append({ bar->text(), bar->background() });
        }
        // False passes the event on, so watching does not change how the screen behaves.
        return false;
    }
};

// Owns the screen and the objects it is wired to. The service is passed as a plain pointer, so a
// test that replaces service has to delete the screen and call open() again before going on.
class EInvoiceScreenTest : public EInvoiceFixture {
public:
    // The session made here is what maySend() verifies later. Without it, sends would be refused
    // before reaching the integrator.
    EInvoiceScreenTest() { signIn(QStringLiteral("CASHIER"), QStringLiteral(R"({"muhasebe":{"gelir_gider_ekleyebilir":true}})")); }
    ~EInvoiceScreenTest() override
    {
        // The screen has no parent widget, so nothing else deletes it. It has to go before the
        // date picker and the base fixture it points to, which are destroyed after this body. A
        // test that deletes the screen itself must open another, or this line would delete it
        // twice.
        delete screen;
        drainEvents();
    }

    qint64 addCustomer(const QString& name, const QString& taxId = {}, int corporate = 0, const QString& phone = {})
    {
        // The lambda copies its captures, so it does not depend on this stack frame while the
        // database runs it. Empty phone and tax id become NULL rather than empty text. 'Eski
        // adres' and 'Eski VD' are the starting values that the write-back tests compare against.
        // The awaited result is the id of the new row.
        return await(context->database().run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, phone, address, balance, tckn_vkn, tax_office, "
                                             "is_corporate, created_at) VALUES (?, 'customer', ?, 'Eski adres', 0, ?, 'Eski VD', ?, "
                                             "'2026-01-01T09:00:00.000000')"),
                { name, phone.isEmpty() ? QVariant() : QVariant(phone), taxId.isEmpty() ? QVariant() : QVariant(taxId), corporate });
        }));
    }
    void addProduct(const QString& barcode, const QString& name, double price, int vat)
    {
        exec(QStringLiteral("INSERT INTO products (barcode, name, price, vat_rate, stock) VALUES (?, ?, ?, ?, 0)"),
            { barcode, name, price, vat });
    }

    EInvoiceScreen* open(int width = 1366)
    {
        einvoice::ui::EInvoiceScreenServices s;
        s.service = service.get();
        s.database = &context->database();
        s.products = &context->productStore();
        s.customers = &context->customers();
        s.datePicker = &dates;
        s.clock = clock;
        // The lambda is not itself a coroutine: it calls a member coroutine, whose frame keeps the
        // fixture pointer. The sending code can therefore suspend without relying on the closure's
        // captures.
        s.maySend = [this] { return maySend(); };
        screen = new EInvoiceScreen(std::move(s));
        // Installed before show(), so bars raised while the screen loads are recorded as well. The
        // reset also drops the list of a previously opened screen.
        bars = std::make_unique<EditorBars>(screen);
        screen->resize(width, 760);
        screen->show();
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    QCoro::Task<bool> maySend()
    {
        // With the check off, the answer comes straight from allowed and the session is not
        // consulted. The store failure test needs this, so that the session check cannot use up
        // the one read failure it arms.
        if (!checkSession)
            co_return allowed;
        auto verifying = context->staffSession().verifyStaffSessionSignature();
        const bool verified = co_await verifying;
        co_return verified && allowed;
    }
    // Looks the row up on each call, so it follows removals: once row 0 is gone, line(0) is the
    // former row 1. Don't keep the reference across a remove or a reset. An index out of range
    // throws from at().
    InvoiceLineRow& line(int index = 0) { return *screen->lines().at(std::size_t(index)); }
    // Typed key by key; QTest types only ASCII, so other texts are set as a whole.
    static void type(QLineEdit* edit, const QString& text)
    {
        // Clearing first makes the result the text alone, not an addition to what was there. The
        // two branches differ in signals: typed keys emit textEdited, while setText() emits only
        // textChanged.
        edit->clear();
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; }))
            QTest::keyClicks(edit, text);
        else
            edit->setText(text);
    }
    // Leaves discount2 as it is; a test that needs the second discount types it afterwards.
    void fillLine(int index, const QString& name, const QString& quantity, const QString& price, const QString& d1 = QStringLiteral("0"))
    {
        type(line(index).name, name);
        type(line(index).quantity, quantity);
        type(line(index).unitPrice, price);
        type(line(index).discount1, d1);
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Sends and waits for the outcome; a success box is answered with "Tamam".
    void send()
    {
        click(screen->sendButton());
        // Both halves of the condition matter. Right after the click the send may not have begun,
        // so a false isSending() alone proves nothing; a box or a bar must exist too. Any bar
        // counts, even an old one, so clear bars->bars first if some are left. A failing ASSERT
        // leaves this helper but not the calling test, which is why callers look at sentBox()
        // again.
        ASSERT_TRUE(waitFor([&] { return !screen->isSending() && (sentBox() || !bars->bars.isEmpty()); }));
    }
    // Answers the success box and waits for the form to reset.
    void acknowledge()
    {
        ASSERT_NE(sentBox(), nullptr);
        QTest::mouseClick(sentBox()->button(QMessageBox::Ok), Qt::LeftButton);
        // The box closing is not enough, because the reset may follow it. Waiting for an empty
        // product name and an empty first name keeps a test from typing into a form that is about
        // to be cleared.
        ASSERT_TRUE(waitFor([&] { return sentBox() == nullptr && line(0).name->text().isEmpty() && screen->firstNameEdit()->text().isEmpty(); }));
    }
    QMessageBox* sentBox() const
    {
        // A closed box can remain a child of the screen for a while, so only a visible one counts
        // as the current answer.
        for (QMessageBox* box : screen->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }
    QVariantMap customerRow(qint64 id)
    {
        return queryOne(QStringLiteral("SELECT name, address, tckn_vkn, tax_office, is_corporate FROM cari_accounts WHERE id = ?"), { id });
    }
    QStringList suggestionNames()
    {
        QStringList names;
        for (const QVariantMap& row : screen->customerSuggestions())
            names.append(row.value(QStringLiteral("name")).toString());
        return names;
    }

    bool allowed = true;
    bool checkSession = true;
    // Answers are queued ahead and requests are recorded. A click with no queued answer acts as a
    // cancelled dialog.
    ScriptedDatePicker dates;
    EInvoiceScreen* screen = nullptr;
    std::unique_ptr<EditorBars> bars;
};

TEST_F(EInvoiceScreenTest, LineAmountsTotalsAndTheDocument)
{
    open();
    EXPECT_EQ(screen->noticeLabel()->text(), einvoice::kSimulationNotice);
    // A decimal comma is accepted, and the discount is an amount, not a percentage: 2.5 x 10 - 3 =
    // 22.00.
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("2,5"), QStringLiteral("10"), QStringLiteral("3"));
    EXPECT_EQ(line(0).amount->text(), QStringLiteral("22.00 ₺"));

    struct Case {
        const char* name;
        const char* quantity;
        const char* price;
        const char* d1;
        const char* d2;
        const char* amount;
    };
    const Case cases[] = {
        { "Kalem", "0,4", "5", "0", "0", "2.00 ₺" }, // kept in the document with quantity 0
        { "Silgi", "iki", "5", "0", "0", "0.00 ₺" }, // letters count as 0: left out
        { "Cetvel", "1", "4", "3", "2", "0.00 ₺" }, // never below zero
        { "", "1", "7,5", "0", "0", "7.50 ₺" }, // in the totals only
        { "Boya", "0", "9", "0", "0", "0.00 ₺" },
    };
    for (const Case& c : cases) {
        screen->addLine();
        const int at = int(screen->lines().size()) - 1;
        // Defter keeps index 0, so the cases land on rows 1 to 5. The expected amount is quantity
        // times price less both discounts, as in 0.4 x 5 = 2.00; Cetvel would give 4 - 3 - 2 = -1
        // and is held at 0.
        fillLine(at, QString::fromUtf8(c.name), QString::fromUtf8(c.quantity), QString::fromUtf8(c.price), QString::fromUtf8(c.d1));
        type(line(at).discount2, QString::fromUtf8(c.d2));
        EXPECT_EQ(line(at).amount->text(), QString::fromUtf8(c.amount)) << c.name;
    }
    // 22 + 2 + 0 + 0 + 7.50 + 0 = 31.50. The unnamed row is included, and the negative row adds 0
    // instead of lowering the sum.
    EXPECT_EQ(screen->productTotalLabel()->text(), QStringLiteral("Toplam Ürün : 31.50 ₺"));
    // 2.5 + 0.4 + 0 + 1 + 1 + 0 = 4.90, where "iki" adds nothing and the unnamed row adds its 1.
    EXPECT_EQ(screen->quantityTotalLabel()->text(), QStringLiteral("Toplam Miktar : 4.90"));
    // Six rows exist but five are counted, which matches the rows that have a name.
    EXPECT_EQ(screen->lineCountLabel()->text(), QStringLiteral("Satır sayısı : 5"));

    // The fees add to the document only.
    type(screen->bagFeeEdit(), QStringLiteral("5"));
    type(screen->deliveryFeeEdit(), QStringLiteral("12,5"));
    EXPECT_EQ(screen->productTotalLabel()->text(), QStringLiteral("Toplam Ürün : 31.50 ₺"));
    const devices::ReceiptData receipt = screen->buildEditorReceipt();
    // 31.50 + 5 + 12.50 = 49. The 7.50 of the unnamed row is part of this sum although that row is
    // not among the receipt lines.
    EXPECT_DOUBLE_EQ(receipt.total, 49);
    EXPECT_EQ(receipt.receiptNo, 0);
    EXPECT_EQ(receipt.paymentType, QStringLiteral("E-Fatura"));
    EXPECT_EQ(receipt.businessName, QStringLiteral("Tarvo"));
    EXPECT_EQ(receipt.customerName, QStringLiteral("Nihai Tüketici"));
    // Defter, Kalem and Cetvel remain. Silgi and Boya drop out for their zero quantity and the
    // fifth row for its empty name.
    ASSERT_EQ(receipt.lines.size(), 3);
    EXPECT_EQ(receipt.lines[0].name, QStringLiteral("Defter"));
    // Document quantities are whole numbers, so 2.5 becomes 3 and Kalem's 0.4 becomes 0. Whether a
    // row is kept is therefore decided on the typed quantity, before rounding. The unit price
    // stays 10, without the discount.
    EXPECT_EQ(receipt.lines[0].quantity, 3);
    EXPECT_DOUBLE_EQ(receipt.lines[0].unitPrice, 10);
    EXPECT_EQ(receipt.lines[1].name, QStringLiteral("Kalem"));
    EXPECT_EQ(receipt.lines[1].quantity, 0);
    EXPECT_EQ(receipt.lines[2].name, QStringLiteral("Cetvel"));
    EXPECT_DOUBLE_EQ(receipt.lines[2].unitPrice, 4);

    // Rows can be removed down to one.
    while (screen->lines().size() > 1)
        click(line(0).remove);
    // One row is left, and its remove button must have no effect; line(0) relies on a first row
    // existing.
    click(line(0).remove);
    EXPECT_EQ(screen->lines().size(), 1u);
}

TEST_F(EInvoiceScreenTest, BarcodeFillDatesAndReset)
{
    addProduct(QStringLiteral("8690001"), QStringLiteral("Ayran"), 12.5, 8);
    open();
    type(line(0).quantity, QStringLiteral("4"));
    type(line(0).discount1, QStringLiteral("1"));
    // A prefix of a stored barcode is not a match. The miss is silent: the row stays empty and no
    // bar appears.
    type(line(0).barcode, QStringLiteral("  869000  "));
    QTest::keyClick(line(0).barcode, Qt::Key_Return);
    EXPECT_EQ(line(0).name->text(), QString());
    EXPECT_TRUE(bars->bars.isEmpty());
    // The spaces around the code are trimmed before the lookup. The product fills name, price and
    // VAT rate, while the quantity and discount typed earlier stay, giving 4 x 12.50 - 1 = 49.00.
    type(line(0).barcode, QStringLiteral(" 8690001 "));
    QTest::keyClick(line(0).barcode, Qt::Key_Return);
    EXPECT_EQ(line(0).name->text(), QStringLiteral("Ayran"));
    EXPECT_EQ(line(0).unitPrice->text(), QStringLiteral("12.50"));
    EXPECT_EQ(line(0).vatRate(), 8);
    EXPECT_EQ(line(0).quantity->text(), QStringLiteral("4"));
    EXPECT_EQ(line(0).discount1->text(), QStringLiteral("1"));
    EXPECT_EQ(line(0).amount->text(), QStringLiteral("49.00 ₺"));

    EXPECT_EQ(screen->invoiceDateField()->text(), QStringLiteral("14.12.2026"));
    EXPECT_EQ(screen->dispatchDateField()->text(), QStringLiteral("Seçiniz"));
    dates.answers.enqueue(QDate(2026, 12, 20));
    click(screen->invoiceDateField());
    ASSERT_TRUE(waitFor([&] { return screen->invoiceDateField()->text() == QLatin1String("20.12.2026"); }));
    ASSERT_EQ(dates.requests.size(), 1);
    EXPECT_EQ(dates.requests[0].first, QDate(2020, 1, 1));
    EXPECT_EQ(dates.requests[0].last, QDate(2100, 1, 1));
    EXPECT_EQ(dates.requests[0].initial, QDate(2026, 12, 14));
    EXPECT_EQ(dates.requests[0].locale.name(), QStringLiteral("tr_TR"));
    // A picked day carries no time, so the receipt is dated at midnight.
    EXPECT_EQ(screen->buildEditorReceipt().date, QDateTime(QDate(2026, 12, 20), QTime(0, 0)));
    click(screen->dueDateField()); // cancelled: stays
    ASSERT_TRUE(waitFor([&] { return dates.requests.size() == 2; }));
    EXPECT_EQ(screen->dueDateField()->text(), QStringLiteral("Seçiniz"));
    dates.answers.enqueue(QDate(2027, 1, 31));
    click(screen->dispatchDateField());
    ASSERT_TRUE(waitFor([&] { return screen->dispatchDate().has_value(); }));

    // From here the form is filled with values that clearing treats differently. Line, buyer,
    // dispatch and bag entries go back to their defaults, while the document type, the country and
    // the card update tick survive.
    screen->gibTypeBox()->setCurrentIndex(2);
    type(screen->countryEdit(), QStringLiteral("KKTC"));
    type(screen->firstNameEdit(), QStringLiteral("Ali"));
    screen->corporateChoice()->setChecked(true);
    screen->updateCardTick()->setChecked(false);
    type(screen->bagCountEdit(), QStringLiteral("2"));
    type(screen->dispatchNumberEdit(), QStringLiteral("S-1"));
    screen->addLine();
    // Moving the clock shows that clearing reads the time anew; the invoice date must equal the
    // current now(), not the moment the screen was opened or the day picked above.
    clock->advanceSecs(90);
    click(screen->clearButton());
    EXPECT_EQ(screen->lines().size(), 1u);
    EXPECT_EQ(line(0).name->text(), QString());
    EXPECT_EQ(line(0).quantity->text(), QStringLiteral("1"));
    EXPECT_EQ(screen->invoiceDate(), clock->now());
    EXPECT_EQ(screen->dispatchDate(), std::nullopt);
    EXPECT_EQ(screen->bagCountEdit()->text(), QString());
    EXPECT_EQ(screen->dispatchNumberEdit()->text(), QString());
    EXPECT_EQ(screen->firstNameEdit()->text(), QString());
    EXPECT_FALSE(screen->isCorporate());
    EXPECT_EQ(screen->gibTypeBox()->currentText(), QStringLiteral("İstisna"));
    EXPECT_EQ(screen->countryEdit()->text(), QStringLiteral("KKTC"));
    EXPECT_FALSE(screen->updateCardTick()->isChecked());
}

TEST_F(EInvoiceScreenTest, CustomerSearchAndPick)
{
    for (int i = 1; i <= 14; ++i)
        addCustomer(QStringLiteral("Müşteri %1").arg(i, 2, 10, QLatin1Char('0')));
    const qint64 ilker = addCustomer(QStringLiteral("İLKER Deniz Yapı"), QStringLiteral("9876543210"), 1, QStringLiteral("0555"));
    addCustomer(QStringLiteral("Can"));
    open();
    // Sixteen customers are stored and an empty search offers 12. "Can" was inserted last but is
    // listed first, so the order is by name and not by id.
    EXPECT_EQ(screen->customerSuggestions().size(), 12);
    EXPECT_EQ(suggestionNames().first(), QStringLiteral("Can"));
    // The search text is trimmed, and the lower-case dotted i has to match the Turkish capital İ,
    // which plain case folding would miss.
    type(screen->customerSearch(), QStringLiteral("  ilker "));
    EXPECT_EQ(suggestionNames(), QStringList { QStringLiteral("İLKER Deniz Yapı") });
    // These digits occur inside the tax id 9876543210, so the search covers that column too, and
    // at any position.
    type(screen->customerSearch(), QStringLiteral("65432"));
    EXPECT_EQ(suggestionNames(), QStringList { QStringLiteral("İLKER Deniz Yapı") });
    ASSERT_EQ(screen->suggestionList()->count(), 1);
    EXPECT_TRUE(screen->suggestionList()->isVisible());
    QListWidgetItem* item = screen->suggestionList()->item(0);
    // List items are painted on the viewport and are not widgets, so the click goes there, at the
    // centre of the item's rectangle in viewport coordinates.
    QTest::mouseClick(screen->suggestionList()->viewport(), Qt::LeftButton, {},
        screen->suggestionList()->visualItemRect(item).center());

    EXPECT_EQ(screen->chosenCustomer()->value(QStringLiteral("id")).toLongLong(), ilker);
    EXPECT_EQ(screen->customerSearch()->text(), QStringLiteral("İLKER Deniz Yapı"));
    // The last word of the stored name becomes the last name and the words before it the first
    // name. buildEditorBuyer() joins them again, so the name returns unchanged.
    EXPECT_EQ(screen->firstNameEdit()->text(), QStringLiteral("İLKER Deniz"));
    EXPECT_EQ(screen->lastNameEdit()->text(), QStringLiteral("Yapı"));
    EXPECT_EQ(screen->taxIdEdit()->text(), QStringLiteral("9876543210"));
    EXPECT_EQ(screen->addressEdit()->toPlainText(), QStringLiteral("Eski adres"));
    EXPECT_TRUE(screen->isCorporate());
    EXPECT_FALSE(screen->firstNameEdit()->isEnabled());
    EXPECT_FALSE(screen->customerSearch()->isEnabled());
    EXPECT_TRUE(screen->updateCardTick()->isEnabled());
    EXPECT_EQ(screen->customerTypeLabel()->text(), QStringLiteral("Müşteri tipi : Kurumsal"));
    const sales::InvoiceBuyer buyer = screen->buildEditorBuyer();
    EXPECT_EQ(buyer.name, QStringLiteral("İLKER Deniz Yapı"));
    EXPECT_EQ(buyer.phone, QStringLiteral("0555"));
    EXPECT_TRUE(buyer.corporate);

    // Editing unlocks the fields but keeps the link to the card, so a later send can still write
    // back to it. Cancelling drops the link and empties the fields.
    click(screen->editBuyerButton());
    EXPECT_TRUE(screen->firstNameEdit()->isEnabled());
    EXPECT_TRUE(screen->chosenCustomer().has_value());
    click(screen->cancelBuyerButton());
    EXPECT_FALSE(screen->chosenCustomer().has_value());
    EXPECT_EQ(screen->taxIdEdit()->text(), QString());
    EXPECT_EQ(screen->customerTypeLabel()->text(), QStringLiteral("Müşteri tipi : Bir müşteri seçiniz"));
    click(screen->newCustomerButton());
    EXPECT_TRUE(bars->has(QStringLiteral("Yeni müşteri kaydı Müşteriler ekranından yapılır.")));

    const std::pair<const char*, std::pair<const char*, const char*>> names[] = {
        { "A B C", { "A B", "C" } },
        { "  Ayşe   Nur  Kaya ", { "Ayşe Nur", "Kaya" } },
        { "Tek", { "Tek", "" } },
        { "", { "", "" } },
    };
    for (const auto& [stored, expected] : names)
        EXPECT_EQ(einvoice::ui::splitCustomerName(QString::fromUtf8(stored)),
            std::make_pair(QString::fromUtf8(expected.first), QString::fromUtf8(expected.second)));
}

TEST_F(EInvoiceScreenTest, ChecksBeforeSending)
{
    open();
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("1"), QStringLiteral("10"));
    // No integrator is stored yet, so this is refused even though the line is valid.
    send();
    EXPECT_TRUE(bars->has(QStringLiteral("Önce Ayarlar > E-Fatura Entegratör Seçimi bölümünden entegratör tanımlayın.")));
    storeWorkingSettings();
    service = std::make_unique<einvoice::EInvoiceService>(context->preferences(), context->secureStore(), gate.timing(clock));
    // The old screen was built around the service just replaced, so it is discarded and a new one
    // opened.
    delete screen;
    open();
    // A name of blanks counts as no name, so the form has no usable line.
    type(line(0).name, QStringLiteral("   "));
    bars->bars.clear();
    send();
    EXPECT_TRUE(bars->has(QStringLiteral("En az bir ürün satırı ekleyin.")));
    EXPECT_FALSE(screen->isSending());

    // A session that no longer verifies sends nothing.
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("1"), QStringLiteral("10"));
    // The line is valid and the settings are stored, so the refusal can come only from maySend().
    // The empty gate.asked shows that the right is checked before the integrator is called.
    context->staffSession().clearStaffSession();
    bars->bars.clear();
    send();
    EXPECT_TRUE(bars->has(QStringLiteral("Bu işlem için yetkiniz yok.")));
    EXPECT_TRUE(gate.asked.empty());
    EXPECT_EQ(sentBox(), nullptr);
}

TEST_F(EInvoiceScreenTest, SuccessfulSendWritesTheBuyerBackAndResets)
{
    storeWorkingSettings();
    const qint64 id = addCustomer(QStringLiteral("Ayşe Kaya"), QStringLiteral("11122233344"));
    open();
    // Only one customer is stored, so first() is Ayşe Kaya.
    screen->applySelectedCustomer(screen->customers().first());
    click(screen->editBuyerButton());
    // An emptied tax id must clear the column: the stored value is expected to be NULL afterwards,
    // not the old number.
    type(screen->taxIdEdit(), QString());
    type(screen->taxOfficeEdit(), QStringLiteral("  Moda VD "));
    screen->addressEdit()->setPlainText(QStringLiteral("  Yeni adres 5 "));
    screen->corporateChoice()->setChecked(true);
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("1"), QStringLiteral("10"));
    gate.open = false;
    // Clicked directly because send() waits for an outcome, and none can come while the gate is
    // closed.
    click(screen->sendButton());
    ASSERT_TRUE(waitFor([&] { return gate.pending() == 1; }));
    EXPECT_TRUE(screen->isSending());
    EXPECT_EQ(screen->sendButton()->text(), QStringLiteral("Gönderiliyor..."));
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    EXPECT_FALSE(screen->clearButton()->isEnabled());
    // Nothing is written before the integrator has answered.
    EXPECT_EQ(customerRow(id).value(QStringLiteral("tax_office")).toString(), QStringLiteral("Eski VD"));
    gate.releaseAll();
    ASSERT_TRUE(waitFor([&] { return sentBox() != nullptr; }));
    EXPECT_EQ(sentBox()->windowTitle(), QStringLiteral("E-Fatura Gönderildi"));
    // The corporate buyer gets an e-Fatura; the private buyer in the next test gets an e-Arşiv
    // Fatura.
    EXPECT_EQ(sentBox()->text(), QStringLiteral("e-Fatura U2026000000000 başarıyla iletildi."));

    const QVariantMap row = customerRow(id);
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(row.value(QStringLiteral("address")).toString(), QStringLiteral("Yeni adres 5"));
    EXPECT_TRUE(row.value(QStringLiteral("tckn_vkn")).isNull());
    EXPECT_EQ(row.value(QStringLiteral("tax_office")).toString(), QStringLiteral("Moda VD"));
    EXPECT_EQ(row.value(QStringLiteral("is_corporate")).toLongLong(), 1);

    acknowledge();
    EXPECT_FALSE(screen->chosenCustomer().has_value());
    EXPECT_EQ(line(0).name->text(), QString());
    EXPECT_FALSE(screen->isSending());
}

TEST_F(EInvoiceScreenTest, WriteBackOnlyAfterSuccessAndNeverThePlaceholderName)
{
    // For the default buyer the list has no name entry, so the placeholder cannot overwrite a
    // card. The address is trimmed, and empty tax fields are still listed so that old values get
    // cleared.
    EXPECT_EQ(einvoice::ui::editorCustomerWriteBack(einvoice::defaultInvoiceBuyer(), false, QStringLiteral(" a ")),
        (QList<std::pair<QString, QVariant>> { { QStringLiteral("address"), QStringLiteral("a") },
            { QStringLiteral("tckn_vkn"), QString() }, { QStringLiteral("tax_office"), QString() },
            { QStringLiteral("is_corporate"), qint64(0) } }));
    sales::InvoiceBuyer named;
    named.name = QStringLiteral("Ali Veli");
    named.taxId = QStringLiteral("1");
    named.taxOffice = QStringLiteral("VD");
    named.corporate = true;
    const auto fields = einvoice::ui::editorCustomerWriteBack(named, true, QString());
    QStringList keys;
    for (const auto& field : fields)
        keys.append(field.first);
    EXPECT_EQ(keys, (QStringList { QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("tckn_vkn"),
                        QStringLiteral("tax_office"), QStringLiteral("is_corporate") }));

    storeWorkingSettings();
    const qint64 id = addCustomer(QStringLiteral("Ayşe Kaya"), QStringLiteral("11122233344"));
    open();
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("1"), QStringLiteral("10"));

    // Both names emptied: the document goes to the final consumer, the card keeps its name.
    screen->applySelectedCustomer(screen->customers().first());
    click(screen->editBuyerButton());
    type(screen->firstNameEdit(), QString());
    type(screen->lastNameEdit(), QString());
    EXPECT_EQ(screen->buildEditorBuyer().name, QStringLiteral("Nihai Tüketici"));
    send();
    ASSERT_NE(sentBox(), nullptr);
    EXPECT_EQ(sentBox()->text(), QStringLiteral("e-Arşiv Fatura U2026000000000 başarıyla iletildi."));
    EXPECT_EQ(customerRow(id).value(QStringLiteral("name")).toString(), QStringLiteral("Ayşe Kaya"));
    acknowledge();

    // Picked, then "İptal Et", then typed by hand: no card is touched.
    exec(QStringLiteral("UPDATE cari_accounts SET address = 'Eski adres' WHERE id = ?"), { id });
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("1"), QStringLiteral("10"));
    screen->applySelectedCustomer(screen->customers().first());
    // The pick is undone before typing, so the form no longer points to a card. The unchanged
    // address afterwards shows that the hand-typed buyer was not written to the earlier pick.
    click(screen->cancelBuyerButton());
    type(screen->firstNameEdit(), QStringLiteral("Başka"));
    send();
    ASSERT_NE(sentBox(), nullptr);
    EXPECT_EQ(customerRow(id).value(QStringLiteral("address")).toString(), QStringLiteral("Eski adres"));
    acknowledge();

    // A store failing while the settings are read again keeps the form and writes nothing.
    service = std::make_unique<einvoice::EInvoiceService>(context->preferences(), context->secureStore(), gate.timing(clock));
    delete screen;
    open();
    fillLine(0, QStringLiteral("Defter"), QStringLiteral("1"), QStringLiteral("10"));
    screen->applySelectedCustomer(screen->customers().first());
    // Set after open() has finished, as is the armed failure below, so the failing read belongs to
    // the send and not to the loading of the screen.
    checkSession = false;
    secure->failNext(platform::MemorySecureStorage::Operation::Read, 1, QStringLiteral("anahtarlık kilitli"));
    bars->bars.clear();
    click(screen->sendButton());
    ASSERT_TRUE(waitFor([&] { return !bars->bars.isEmpty(); }));
    EXPECT_TRUE(bars->bars.first().first.startsWith(QStringLiteral("E-Fatura hatası: "))) << bars->bars.first().first.toStdString();
    EXPECT_FALSE(screen->isSending());
    // The typed line survives the error, so the user can send again without re-entering it.
    EXPECT_EQ(line(0).name->text(), QStringLiteral("Defter"));
    EXPECT_EQ(customerRow(id).value(QStringLiteral("address")).toString(), QStringLiteral("Eski adres"));
}

TEST_F(EInvoiceScreenTest, CardsStandSideBySideFrom1100Pixels)
{
    // The limit is inclusive: 1100 gives two columns and 1099 stacks the cards. Two pixels of
    // difference in width are tolerated.
    open(1100);
    EXPECT_TRUE(screen->cardsSideBySide());
    EXPECT_EQ(screen->buyerCard()->y(), screen->settingsCard()->y());
    EXPECT_NEAR(screen->buyerCard()->width(), screen->settingsCard()->width(), 2);
    screen->resize(1099, 760);
    ASSERT_TRUE(waitFor([&] { return !screen->cardsSideBySide(); }));
    // The layout flag can change before the cards have moved, so pending events are processed
    // before positions are compared.
    drainEvents();
    EXPECT_LT(screen->buyerCard()->y(), screen->settingsCard()->y());
}

} // namespace
} // namespace tarvo::test
