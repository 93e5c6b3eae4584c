/*
 * Runs the sales screen's cart edits against scripted dialogs and checks what each one asks,
 * changes and reports. A test queues its answer in the fake ui first, then awaits the edit, and
 * afterwards compares the recorded dialog request, the cart and the messages. The four number
 * dialogs share one table and the quantity dialog has its own; separate tests cover the user log,
 * the empty cart and a screen that closes while a dialog is open. They all start from the same
 * two-line cart.
 */
#include "sales_screen_state_fixture.h"

#include "sales/cart_totals.h"

#include <functional>

using tarvo::sales::Cart;
using tarvo::sales::MessageKind;
using tarvo::test::await;
using tarvo::test::FakeSalesScreenUi;
using tarvo::test::SalesStateTest;

namespace {

// Each test begins with Ayran on the first line and Cips on the second, one of each, and no line
// selected.
class CartEdits : public SalesStateTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("Genel"));
        ayran = addProduct(QStringLiteral("Ayran"), QStringLiteral("Genel"), 10, 5);
        cips = addProduct(QStringLiteral("Cips"), QStringLiteral("Genel"), 20, 50);
        start();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // both lines being there.
        ASSERT_TRUE(state->addProductToCart(*state->findPosProductById(ayran), {}));
        ASSERT_TRUE(state->addProductToCart(*state->findPosProductById(cips), {}));
        ayranKey = cart().lines.at(0).key;
        cipsKey = cart().lines.at(1).key;
        // Filling the cart may already have sent something to the display, so later sends are
        // measured against this count.
        sendsBefore = display.messages().size();
    }
    const tarvo::sales::CartLine& line(const QString& key) const { return *tarvo::sales::findLineByKey(cart(), key); }
    qint64 discountLogRows()
    {
        // Counts the rows of any user, so 0 means that no discount was logged at all.
        return count(QStringLiteral("SELECT COUNT(*) FROM user_logs WHERE action = 'Iskonto'"));
    }

    qint64 ayran = 0;
    qint64 cips = 0;
    QString ayranKey;
    QString cipsKey;
    qsizetype sendsBefore = 0;
};

enum class Edit { Price, LineDiscount, BasketDiscount, ServiceCharge };

// One row of the edit table: prepare shapes the cart before the dialog, typed is the scripted
// answer, and check looks at the cart afterwards. An empty typed text would be an answer, whereas
// no value is a cancelled dialog.
struct EditCase {
    const char* label;
    Edit edit;
    // Receives the key of the second line, because a case that selects it proves that the edit
    // follows the selection and not the first line.
    std::function<void(tarvo::sales::SalesScreenState&, const QString& cipsKey)> prepare;
    std::optional<QString> typed; // none: the dialog is cancelled
    FakeSalesScreenUi::NumberRequest expectedRequest;
    std::function<void(const Cart&, const QString& ayranKey, const QString& cipsKey)> check;
    QList<FakeSalesScreenUi::Message> expectedMessages;
    bool changed; // the display is refreshed after a successful edit
};

class EditTable : public CartEdits, public ::testing::WithParamInterface<EditCase> { };

void noPreparation(tarvo::sales::SalesScreenState&, const QString&) { }

// Also requires that no line is selected. A successful price edit selects the line it changed, so
// a refused or cancelled one must not leave that trace.
void unchangedCart(const Cart& cart, const QString&, const QString&)
{
    for (const auto& line : cart.lines) {
        EXPECT_FALSE(line.priceOverride);
        EXPECT_EQ(line.lineDiscountPercent, 0);
    }
    EXPECT_EQ(cart.basketDiscountPercent, 0);
    EXPECT_EQ(cart.serviceChargePercent, 0);
    EXPECT_FALSE(cart.selectedLineKey);
}

} // namespace

// Each edit asks with its title, label and initial text, reads the typed text ("," as ".") and
// changes only its own field; a cancelled dialog changes nothing.
TEST_P(EditTable, TypedValueChangesTheCart)
{
    const EditCase c = GetParam();
    // Preparation comes before the messages are cleared and the display count is taken, so
    // whatever it causes is not credited to the edit.
    c.prepare(*state, cipsKey);
    ui.numberAnswers.push_back(c.typed);
    ui.messages.clear();
    sendsBefore = display.messages().size();

    switch (c.edit) {
    case Edit::Price:
        await(state->changeLinePrice());
        break;
    case Edit::LineDiscount:
        await(state->editLineDiscount());
        break;
    case Edit::BasketDiscount:
        await(state->editBasketDiscount());
        break;
    case Edit::ServiceCharge:
        await(state->editServiceCharge());
        break;
    }

    // The requests are not cleared after the preparation, so exactly one also means that the edit
    // did not ask twice.
    ASSERT_EQ(ui.numberRequests.size(), 1);
    EXPECT_EQ(ui.numberRequests.first().title, c.expectedRequest.title);
    EXPECT_EQ(ui.numberRequests.first().label, c.expectedRequest.label);
    EXPECT_EQ(ui.numberRequests.first().initialText, c.expectedRequest.initialText);
    c.check(cart(), ayranKey, cipsKey);
    EXPECT_EQ(ui.messages, c.expectedMessages);
    // Looks only at whether the display received anything new; the number of sends is left open.
    EXPECT_EQ(display.messages().size() > sendsBefore, c.changed);
}

// The label becomes part of the test's name, so it must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Edits, EditTable,
    ::testing::Values(
        EditCase { "price_first_line_when_none_selected", Edit::Price, noPreparation, QStringLiteral("12,5"),
            { "Fiyat Değiştir", "Ayran — Yeni Birim Fiyat (₺)", "10.00" },
            [](const Cart& cart, const QString& ayranKey, const QString&) {
                // With nothing selected the edit takes the first line and selects it. "12,5" is
                // read as 12.5, and the message shows it with two decimals as 12.50.
                EXPECT_EQ(cart.lines.at(0).priceOverride, 12.5);
                EXPECT_EQ(cart.selectedLineKey, ayranKey);
                EXPECT_FALSE(cart.lines.at(1).priceOverride);
            },
            { { "Ayran fiyatı 12.50 ₺ olarak güncellendi.", MessageKind::Success } }, true },
        EditCase { "price_of_the_selected_line_zero_accepted", Edit::Price,
            [](auto& state, const QString& key) { state.selectLine(key); }, QStringLiteral(" 0 "),
            { "Fiyat Değiştir", "Cips — Yeni Birim Fiyat (₺)", "20.00" },
            [](const Cart& cart, const QString&, const QString&) {
                EXPECT_FALSE(cart.lines.at(0).priceOverride);
                // The blanks around " 0 " are ignored, and 0 is kept as a real override. It must
                // not be confused with an absent one, which would bring back the list price of 20.
                EXPECT_EQ(cart.lines.at(1).priceOverride, 0.0);
            },
            { { "Cips fiyatı 0.00 ₺ olarak güncellendi.", MessageKind::Success } }, true },
        EditCase { "negative_price_refused", Edit::Price, noPreparation, QStringLiteral("-3"),
            { "Fiyat Değiştir", "Ayran — Yeni Birim Fiyat (₺)", "10.00" }, unchangedCart,
            { { "Geçersiz fiyat!", MessageKind::Failure } }, false },
        EditCase { "letters_price_refused", Edit::Price, noPreparation, QStringLiteral("on iki"),
            { "Fiyat Değiştir", "Ayran — Yeni Birim Fiyat (₺)", "10.00" }, unchangedCart,
            { { "Geçersiz fiyat!", MessageKind::Failure } }, false },
        EditCase { "price_cancelled", Edit::Price, noPreparation, std::nullopt,
            { "Fiyat Değiştir", "Ayran — Yeni Birim Fiyat (₺)", "10.00" }, unchangedCart, {}, false },
        EditCase { "line_discount_clamped_to_100", Edit::LineDiscount, noPreparation, QStringLiteral("150"),
            { "Satır İskontosu", "Ayran — İskonto (%)", "" },
            [](const Cart& cart, const QString& ayranKey, const QString&) {
                // A percentage out of range is pulled to the nearest limit instead of being
                // refused as a bad price is: 150 becomes 100, which makes the line free, and no
                // message is shown.
                EXPECT_EQ(cart.lines.at(0).lineDiscountPercent, 100);
                EXPECT_DOUBLE_EQ(tarvo::sales::cartLineTotal(cart.lines.at(0)), 0);
                EXPECT_EQ(cart.selectedLineKey, ayranKey);
            },
            {}, true },
        EditCase { "line_discount_negative_is_zero_initial_shown", Edit::LineDiscount,
            [](auto& state, const QString& key) {
                // The 15 is planted so that the dialog has a current value to offer. The line must
                // also be selected, or the edit would go to Ayran; the typed -5 then ends as 0.
                state.mutateActiveCart([key](Cart& cart) { tarvo::sales::findLineByKey(cart, key)->lineDiscountPercent = 15; });
                state.selectLine(key);
            },
            QStringLiteral("-5"), { "Satır İskontosu", "Cips — İskonto (%)", "15" },
            [](const Cart& cart, const QString&, const QString&) { EXPECT_EQ(cart.lines.at(1).lineDiscountPercent, 0); },
            {}, true },
        EditCase { "basket_discount_decimal_comma", Edit::BasketDiscount, noPreparation, QStringLiteral("7,5"),
            { "İskonto Uygula", "İskonto Oranı (%)", "" },
            [](const Cart& cart, const QString&, const QString&) { EXPECT_EQ(cart.basketDiscountPercent, 7.5); }, {},
            true },
        EditCase { "service_charge_letters_clear_it", Edit::ServiceCharge,
            [](auto& state, const QString&) { state.mutateActiveCart([](Cart& cart) { cart.serviceChargePercent = 5; }); },
            QStringLiteral("abc"), { "Hizmet Bedeli", "Hizmet Oranı (%)", "5" },
            [](const Cart& cart, const QString&, const QString&) { EXPECT_EQ(cart.serviceChargePercent, 0); }, {}, true }),
    [](const auto& info) { return std::string(info.param.label); });

// A basket discount above 0 leaves one "Iskonto" row with the user; setting it back to 0 leaves none.
TEST_F(CartEdits, BasketDiscountWritesAUserLogRow)
{
    ui.numberAnswers.push_back(QStringLiteral("10"));
    await(state->editBasketDiscount());
    settle();
    EXPECT_EQ(cart().basketDiscountPercent, 10);
    const auto row = onDb([](tarvo::data::Sql& sql) {
        return sql.queryOne(QStringLiteral("SELECT user_id, description FROM user_logs WHERE action = 'Iskonto'"));
    });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(QStringLiteral("description")).toString(), QStringLiteral("Sepete %10 iskonto uygulandı"));
    EXPECT_EQ(row->value(QStringLiteral("user_id")).toLongLong(), 1);

    // The second dialog opens with the stored 10. Answering 0 removes the discount but adds no log
    // row, so the count below is still the one from the first edit.
    ui.numberAnswers.push_back(QStringLiteral("0"));
    await(state->editBasketDiscount());
    settle();
    EXPECT_EQ(ui.numberRequests.last().initialText, QStringLiteral("10"));
    EXPECT_EQ(cart().basketDiscountPercent, 0);
    EXPECT_EQ(discountLogRows(), 1);
}

// Price and line discount on an empty cart say so without a dialog; the basket edits still ask.
TEST_F(CartEdits, EmptyCartRefusesLineEdits)
{
    state->clearActiveCart();
    // Cleared after the cart is emptied, so that the list below holds just the two warnings, one
    // for each edit.
    ui.messages.clear();
    await(state->changeLinePrice());
    await(state->editLineDiscount());
    EXPECT_TRUE(ui.numberRequests.isEmpty());
    EXPECT_EQ(ui.messages,
        QList<FakeSalesScreenUi::Message>({ { "Sepette ürün yok!", MessageKind::Warning }, { "Sepette ürün yok!", MessageKind::Warning } }));
}

// One scripted answer to the quantity dialog. Cancelling and emptying the field are different
// answers with the same result: the line keeps its quantity of 1.
struct QuantityCase {
    const char* label;
    std::optional<QString> typed;
    std::optional<qint64> expectedQuantity; // none: the line is gone
    QStringList expectedMessages;
};

class QuantityDialogAnswers : public CartEdits, public ::testing::WithParamInterface<QuantityCase> { };

// Ayran has 5 in stock and is the selected line.
TEST_P(QuantityDialogAnswers, AnswerSetsOrKeepsTheQuantity)
{
    const QuantityCase c = GetParam();
    // Selecting the line first lets the removal case show that the selection goes together with
    // the line.
    state->selectLine(ayranKey);
    ui.quantityAnswers.push_back(c.typed);
    ui.messages.clear();
    await(state->editLineQuantity(ayranKey));

    ASSERT_EQ(ui.quantityRequests.size(), 1);
    EXPECT_EQ(ui.quantityRequests.first(), std::pair(QStringLiteral("Ayran"), QStringLiteral("1")));
    const auto* held = tarvo::sales::findLineByKey(cart(), ayranKey);
    // A missing line is turned into an empty optional, so one comparison covers both a kept
    // quantity and a removed line.
    EXPECT_EQ(held ? std::optional<qint64>(held->quantity) : std::nullopt, c.expectedQuantity);
    if (!held) {
        EXPECT_FALSE(cart().selectedLineKey);
    }
    EXPECT_EQ(ui.messageTexts(), c.expectedMessages);
    // The Cips line must survive in each case: two lines remain when Ayran is kept and one when it
    // is removed.
    EXPECT_EQ(cart().lines.size(), c.expectedQuantity ? 2 : 1);
}

// The typed number replaces the quantity: 4 fits the stock of 5, and 6 is refused and leaves 1.
// Only a typed 0 removes the line; an empty text must not be read as 0.
INSTANTIATE_TEST_SUITE_P(Edits, QuantityDialogAnswers,
    ::testing::Values(QuantityCase { "whole_number", QStringLiteral("4"), 4, {} },
        QuantityCase { "emptied_field_changes_nothing", QStringLiteral(""), 1, {} },
        QuantityCase { "cancelled", std::nullopt, 1, {} },
        QuantityCase { "zero_removes", QStringLiteral("0"), std::nullopt, {} },
        QuantityCase { "above_stock_refused", QStringLiteral("6"), 1, { "Yetersiz stok (modifier/kampanya dahil)!" } }),
    [](const auto& info) { return std::string(info.param.label); });

// An edit whose dialog returns after the screen closed changes nothing.
TEST_F(CartEdits, AnswerAfterCloseChangesNothing)
{
    ui.numberAnswers.push_back(QStringLiteral("50"));
    // Runs while the edit is waiting for its dialog, so the 50 arrives at a screen that has
    // already ended. The answer must then reach neither the cart nor the user log.
    ui.beforeAnswer = [this] { state->endSalesScreen(); };
    await(state->editBasketDiscount());
    EXPECT_EQ(cart().basketDiscountPercent, 0);
    EXPECT_EQ(discountLogRows(), 0);
}
