/*
 * Exercises the sales screen's state object directly, with a fake user interface that records the
 * pages shown, the messages and the requests to open a register. The tests switch between carts
 * that each keep their own notes, customer, paid text and return mode, read rights from a
 * permission map, obtain a shift and reload customers. Steps put off until after the first frame
 * are run by hand, and asynchronous results are awaited or polled before they are checked.
 */
#include "sales_screen_state_fixture.h"
#include "support/waits.h"

#include <QTest>

using tarvo::sales::MessageKind;
using tarvo::sales::SalesRight;
using tarvo::test::await;
using tarvo::test::FakeSalesScreenUi;
using tarvo::test::SalesStateTest;

namespace {

class SalesCarts : public SalesStateTest {
protected:
    void SetUp() override
    {
        // The products must exist before start() loads the catalogue, since add() finds them in
        // the loaded list.
        addCategory(QStringLiteral("Genel"));
        ayran = addProduct(QStringLiteral("Ayran"), QStringLiteral("Genel"), 10, 50);
        cips = addProduct(QStringLiteral("Cips"), QStringLiteral("Genel"), 20, 50);
        start();
    }
    // The lookup gives null for a product that is not in the loaded catalogue, and the result is
    // dereferenced at once, so pass only ids that SetUp created.
    void add(qint64 id) { ASSERT_TRUE(state->addProductToCart(*state->findPosProductById(id), {})); }

    qint64 ayran = 0;
    qint64 cips = 0;
};

} // namespace

// Notes typed on one cart are stored trimmed when the cashier moves on and shown again on return;
// switching to the active cart itself does nothing at all.
TEST_F(SalesCarts, SwitchingKeepsEachCartsNotes)
{
    state->setSaleNoteText(QStringLiteral("  kapıda ödeme  "));
    state->setPhoneText(QStringLiteral(" 0555 "));
    // Baseline for the customer display: switching to cart 0, which is already active, must send
    // nothing, while the real switch to cart 1 sends exactly one message.
    const auto sends = display.messages().size();
    state->switchToCart(0);
    EXPECT_EQ(display.messages().size(), sends);
    EXPECT_TRUE(ui.cartPagesShown.isEmpty());

    state->switchToCart(1);
    EXPECT_EQ(state->activeCartIndex(), 1);
    EXPECT_TRUE(state->saleNoteText().isEmpty());
    // The stored note has lost its outer spaces, though the text was set with two on either side.
    EXPECT_EQ(state->cart(0).saleNote, QStringLiteral("kapıda ödeme"));
    EXPECT_EQ(display.messages().size(), sends + 1);

    state->onCartPageChanged(0);
    EXPECT_EQ(state->saleNoteText(), QStringLiteral("kapıda ödeme"));
    EXPECT_EQ(state->phoneText(), QStringLiteral("0555"));
    // The switch by call is recorded as { 1, true } and the page change reported through
    // onCartPageChanged as { 0, false }. The switch to the active cart left no entry.
    EXPECT_EQ(ui.cartPagesShown, (QList<std::pair<int, bool>> { { 1, true }, { 0, false } }));
}

// An action on a row of another cart's page makes that cart active first, then acts on it.
TEST_F(SalesCarts, ActionOnAnotherPageSwitchesFirst)
{
    state->switchToCart(3);
    // Adding the same product twice makes one line of quantity 2, so cartItemCount counts pieces,
    // not lines.
    add(ayran);
    add(ayran);
    const QString key = state->cart(3).lines.first().key;
    EXPECT_EQ(tarvo::sales::SalesScreenState::cartItemCount(state->cart(3)), 2);
    state->switchToCart(1);

    // decrementLine takes a line key but no cart, and cart 1 is active at this point. Cart 3
    // therefore has to be made active before the key is used.
    state->focusCartForAction(3);
    state->decrementLine(key);
    EXPECT_EQ(state->activeCartIndex(), 3);
    EXPECT_EQ(state->cart(3).lines.first().quantity, 1);
    // Taking one from a quantity of 1 removes the line instead of leaving it at zero.
    state->decrementLine(key);
    EXPECT_TRUE(state->cart(3).lines.isEmpty());
}

// Return mode belongs to one cart; paid texts stay with their carts.
TEST_F(SalesCarts, ReturnModeAndPaidTextsStayWithTheirCart)
{
    state->switchToCart(2);
    state->toggleReturnMode();
    state->setActivePaidText(QStringLiteral("100"));
    state->switchToCart(3);
    EXPECT_FALSE(state->activeCart().returnMode);
    EXPECT_TRUE(state->activePaidText().isEmpty());
    state->switchToCart(2);
    EXPECT_TRUE(state->activeCart().returnMode);
    EXPECT_EQ(state->activePaidText(), QStringLiteral("100"));
    state->toggleReturnMode();
    // The whole list is compared, so switching carts between the two toggles must not have
    // produced a message of its own.
    EXPECT_EQ(ui.messages,
        (QList<FakeSalesScreenUi::Message> { { "İade modu etkinleştirildi.", MessageKind::Warning },
            { "İade modu kapatıldı.", MessageKind::Notice } }));
}

// One user record and what it should allow. The label becomes part of the test name, so it must be
// unique and made of letters, digits and underscores.
struct RightsCase {
    const char* label;
    QVariantMap permissions;
    bool admin;
    QList<SalesRight> granted;
    bool adjustmentRow;
};

// Has no catalogue and does not call start(); each test builds its state from the permissions of
// its case.
class SalesRights : public SalesStateTest, public ::testing::WithParamInterface<RightsCase> { };

// Builds the nested form that permissions take, module first and then key: rights("satis", {
// "iade_yapabilir" }) gives { satis: { iade_yapabilir: true } }.
QVariantMap rights(const QString& module, const QStringList& keys)
{
    QVariantMap granted;
    for (const QString& key : keys)
        granted.insert(key, true);
    return { { module, granted } };
}

// The rights come from the user record the screen was given; only a JSON true grants.
TEST_P(SalesRights, ScreenReadsTheGivenUsersRights)
{
    const RightsCase c = GetParam();
    makeState(c.permissions, c.admin);
    // Goes through the withheld rights as well as the granted ones, so a permission that opens too
    // much also fails.
    for (SalesRight right : { SalesRight::Sell, SalesRight::Discount, SalesRight::ChangePrice, SalesRight::Refund,
             SalesRight::OnAccount, SalesRight::DayEnd })
        EXPECT_EQ(state->allows(right), c.granted.contains(right)) << int(right);
    EXPECT_EQ(state->showsAdjustmentRow(), c.adjustmentRow);
}

// The admin case has an empty permission map and still gets every right listed, so the flag alone
// is enough. The refund right by itself brings up the adjustment row; on-account sale and day end
// do not.
INSTANTIATE_TEST_SUITE_P(Rights, SalesRights,
    ::testing::Values(RightsCase { "admin", {}, true,
                          { SalesRight::Sell, SalesRight::Discount, SalesRight::ChangePrice, SalesRight::Refund,
                              SalesRight::OnAccount, SalesRight::DayEnd },
                          true },
        RightsCase { "on_account_only", rights("satis", { "veresiye_satabilir" }), false, { SalesRight::OnAccount }, false },
        RightsCase { "refund_shows_adjustments", rights("satis", { "iade_yapabilir" }), false, { SalesRight::Refund }, true },
        RightsCase { "day_end_is_accounting", rights("muhasebe", { "gun_sonu_yapabilir" }), false, { SalesRight::DayEnd },
            false },
        RightsCase { "text_true_grants_nothing",
            { { QStringLiteral("satis"), QVariantMap { { QStringLiteral("satis_yapabilir"), QStringLiteral("true") } } } },
            false, {}, false }),
    [](const auto& info) { return std::string(info.param.label); });

// Without an open shift the open-register dialog comes up after the first frame and its shift is
// taken; an open shift is found without a dialog.
TEST_F(SalesCarts, EntryOpensTheRegisterWithoutAShift)
{
    // Queues 41 as the shift id that the fake dialog will answer with.
    ui.registerAnswers.push_back(41);
    ui.runAfterFrameSteps();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state->openShiftId().has_value(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(ui.registerRequests, QList<qint64> { 1 });
    EXPECT_EQ(state->openShiftId(), 41);

    // Now a shift is opened through the service and the id held by the state is cleared, so
    // ensureOpenShift() has to find it again. The request count staying at 1 shows that no second
    // dialog came up.
    const qint64 opened = await(shifts.openShift(1, 0));
    state->setOpenShiftId(std::nullopt);
    EXPECT_EQ(await(state->ensureOpenShift()), opened);
    EXPECT_EQ(ui.registerRequests.size(), 1);
}

TEST_F(SalesCarts, CancelledRegisterDialogLeavesNoShift)
{
    // No answer is queued, which is how the fake dialog plays a cancel.
    ui.runAfterFrameSteps();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ui.registerRequests.isEmpty(); }, tarvo::test::kWaitLimitMs));
    // The request is recorded before its answer has been dealt with, so the remaining work is
    // settled first. Otherwise the check for no shift could pass too early.
    settle();
    EXPECT_EQ(ui.registerRequests.size(), 1);
    EXPECT_FALSE(state->openShiftId());
}

// Customers are reloaded by name; a cart whose customer vanished loses it.
TEST_F(SalesCarts, CustomerReloadDropsVanishedCustomers)
{
    // Inserted in reverse order, so finding Ahmet first below proves sorting. The supplier added
    // next must not be counted among the two customers.
    for (const char* name : { "zeynep", "Ahmet" })
        exec(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) VALUES (?, 'customer', 0, 'x')"),
            { QString::fromUtf8(name) });
    exec(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) VALUES ('Tedarikçi', 'supplier', 0, 'x')"));
    await(state->reloadPosCustomers());
    ASSERT_EQ(state->customers().size(), 2);
    EXPECT_EQ(state->customers().first().value(QStringLiteral("name")).toString(), QStringLiteral("Ahmet"));
    const qint64 zeynep = state->customers().last().value(QStringLiteral("id")).toLongLong();

    // The same customer is put on cart 0 and cart 4. Cart 4 is active during the reload, so the
    // customer must be dropped from inactive carts as well.
    state->setActiveCartCustomer(zeynep);
    state->switchToCart(4);
    state->setActiveCartCustomer(zeynep);
    exec(QStringLiteral("DELETE FROM cari_accounts WHERE id = ?"), { zeynep });
    await(state->reloadPosCustomers());
    EXPECT_FALSE(state->cart(0).customerId);
    EXPECT_FALSE(state->cart(4).customerId);
}

// A shift opened in the dialog after the screen went is not taken.
TEST_F(SalesCarts, RegisterAnsweredAfterCloseIsIgnored)
{
    ui.registerAnswers.push_back(41);
    // The hook ends the screen while the dialog is still open, so the answer 41 arrives too late.
    // The request is still counted, but neither the awaited result nor the state may hold a shift.
    ui.beforeAnswer = [this] { state->endSalesScreen(); };
    EXPECT_FALSE(await(state->ensureOpenShift()));
    EXPECT_EQ(ui.registerRequests.size(), 1);
    EXPECT_FALSE(state->openShiftId());
}
