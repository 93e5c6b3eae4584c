/*
 * Follows a customer display message from the sales screen to the window. The controller reads the
 * advert settings, has the screen build a payload and hands its JSON to the link, which calls the
 * window; the fake window records each "update_cart" text and the tests parse it back. SendFixture
 * wires these together and can hold settings reads open, so a test decides in which order
 * overlapping sends continue.
 */
#include "devices/customer_display_controller.h"
#include "devices/customer_display_link.h"
#include "support/await.h"
#include "support/sqlite_file.h"

#include "customer_display_fake_windows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;
using namespace tarvo;

// Compares raw text, because parsing into a QJsonObject sorts the keys and would hide a changed
// order.
TEST(CustomerDisplayMessages, JsonTextKeepsTheKeyOrder)
{
    sales::CustomerDisplayPayload payload;
    payload.state = sales::DisplayState::Payment;
    payload.items = { { QStringLiteral("Tost (Büyük, Kaşar)"), 2, 90, false }, { QStringLiteral("Çay (Bedava)"), 1, 0, true } };
    // The amounts are written as given, not worked out from the items: the lines add up to 90
    // while the subtotal says 120. The rest fits together: 120 - 15 = 105, and 200 - 105 = 95 in
    // change.
    payload.subtotal = 120;
    payload.discount = 15;
    payload.promoSavings = 15;
    payload.discountPercent = 0;
    payload.total = 105;
    payload.paidAmount = 200;
    payload.changeAmount = 95;
    payload.adsEnabled = true;
    payload.paymentType = QStringLiteral("Kredi Kartı");
    payload.paymentMessage = QStringLiteral("Kredi Kartı — Ödeme alınıyor, lütfen bekleyiniz...");
    payload.adMediaPaths = { QStringLiteral("/ads/a.png") };
    EXPECT_EQ(QString::fromUtf8(payload.toJsonText()),
        QStringLiteral(R"j({"state":"payment","items":[{"name":"Tost (Büyük, Kaşar)","quantity":2,"lineTotal":90,)j"
                       R"j("isPromotional":false},{"name":"Çay (Bedava)","quantity":1,"lineTotal":0,"isPromotional":true}],)j"
                       R"j("subtotal":120,"discount":15,"promoSavings":15,"discountPercent":0,"total":105,"paidAmount":200,)j"
                       R"j("changeAmount":95,"adsEnabled":true,"paymentType":"Kredi Kartı",)j"
                       R"j("paymentMessage":"Kredi Kartı — Ödeme alınıyor, lütfen bekleyiniz...","adMediaPaths":["/ads/a.png"]})j"));

    // Without a payment type or message those keys are absent, not null.
    payload.paymentType.reset();
    payload.paymentMessage.reset();
    // Empty lists, unlike the unset optional fields, keep their keys and appear as [].
    payload.items.clear();
    payload.state = sales::DisplayState::Idle;
    payload.adsEnabled = false;
    payload.adMediaPaths.clear();
    payload.subtotal = payload.discount = payload.promoSavings = payload.total = payload.paidAmount = payload.changeAmount = 0;
    EXPECT_EQ(QString::fromUtf8(payload.toJsonText()),
        QStringLiteral(R"j({"state":"idle","items":[],"subtotal":0,"discount":0,"promoSavings":0,"discountPercent":0,)j"
                       R"j("total":0,"paidAmount":0,"changeAmount":0,"adsEnabled":false,"adMediaPaths":[]})j"));
}

namespace {

// A sales screen whose display is open on a fake window; each settings read waits for the test.
struct SendFixture {
    // The link refers to windows and the controller to the link, so this order lets each outlive
    // its user.
    test::FakeAppWindows windows;
    devices::CustomerDisplayLink link { windows, { 1ms, 1ms, 1ms, 20 } };
    std::deque<std::shared_ptr<QPromise<devices::AdvertSettings>>> reads;
    // Off at first, because opening the display sends a message of its own, and that send would
    // hang on a held read.
    bool holdReads = false;
    std::unique_ptr<devices::CustomerDisplayController> controller;

    SendFixture()
    {
        devices::CustomerDisplayScreen screen;
        screen.cartHasLines = [] { return true; };
        // Copies the request straight into the payload, so a posted message shows what the
        // controller asked for.
        screen.buildPayload = [](const sales::CustomerDisplayRequest& request) {
            sales::CustomerDisplayPayload payload;
            payload.state = request.state;
            payload.paymentType = request.paymentType;
            payload.paymentMessage = request.paymentMessage;
            payload.adsEnabled = request.adsEnabled;
            payload.adMediaPaths = request.adMediaPaths;
            return payload;
        };
        // Captures this, so the fixture must stay where it was constructed.
        screen.loadAdverts = [this] {
            // Shared ownership keeps a held promise alive in reads; destroying an unfinished
            // QPromise would cancel its future. A finished one may go, as the future keeps the
            // result.
            auto promise = std::make_shared<QPromise<devices::AdvertSettings>>();
            promise->start();
            if (holdReads) {
                reads.push_back(promise);
            } else {
                promise->addResult(devices::AdvertSettings { true, { QStringLiteral("/ads/a.png") } });
                promise->finish();
            }
            return promise->future();
        };
        controller = std::make_unique<devices::CustomerDisplayController>(link, std::move(screen));
    }

    void open()
    {
        test::await(controller->openCustomerDisplay(true));
        // Drops what opening sent, so index 0 is the first message the test itself causes.
        windows.posted.clear();
    }
    // The index must exist, so callers assert the size of posted first.
    QString postedState(int index) const
    {
        return QJsonDocument::fromJson(windows.posted.at(index).toUtf8()).object().value("state").toString();
    }
};

} // namespace

TEST(CustomerDisplayMessages, SendsOnlyWhileOpenAndStatedSendsDuringPayment)
{
    SendFixture f;
    test::await(f.controller->sendCustomerDisplayState());
    test::await(f.controller->sendCustomerDisplayState(sales::DisplayState::Payment));
    EXPECT_TRUE(f.windows.posted.isEmpty()) << "the display is not open";

    f.open();
    test::await(f.controller->sendCustomerDisplayState());
    ASSERT_EQ(f.windows.posted.size(), 1);
    // No state was given; the fixture's cart reports lines, and the result is "active".
    EXPECT_EQ(f.postedState(0), QStringLiteral("active"));

    f.controller->setPaymentInProgress(true);
    // During a payment a send without a state is held back so that it cannot replace the payment
    // view. Sends that name a state still pass, even Active, taking the count from 1 to 3.
    test::await(f.controller->sendCustomerDisplayState());
    EXPECT_EQ(f.windows.posted.size(), 1) << "a cart change during a payment";
    test::await(f.controller->sendCustomerDisplayState(sales::DisplayState::Payment, QStringLiteral("Kredi Kartı")));
    test::await(f.controller->sendCustomerDisplayState(sales::DisplayState::Active));
    ASSERT_EQ(f.windows.posted.size(), 3);
    EXPECT_EQ(f.postedState(1), QStringLiteral("payment"));
    EXPECT_EQ(f.postedState(2), QStringLiteral("active"));
}

TEST(CustomerDisplayMessages, OlderSendGivesWayToANewerOne)
{
    SendFixture f;
    f.open();
    f.holdReads = true;
    // A QCoro task starts running when it is called, so both sends are already waiting on their
    // settings reads before either is awaited.
    QCoro::Task<> older = f.controller->sendCustomerDisplayState(sales::DisplayState::Payment);
    QCoro::Task<> newer = f.controller->sendCustomerDisplayState(sales::DisplayState::Success);
    ASSERT_EQ(f.reads.size(), 2u);
    // The reads finish in reverse order. The newer send posts "success"; the older one resumes
    // afterwards, finds itself overtaken and posts nothing, so "payment" cannot overwrite the
    // later state.
    f.reads.at(1)->addResult(devices::AdvertSettings {});
    f.reads.at(1)->finish();
    test::await(std::move(newer));
    f.reads.at(0)->addResult(devices::AdvertSettings {});
    f.reads.at(0)->finish();
    test::await(std::move(older));
    ASSERT_EQ(f.windows.posted.size(), 1);
    EXPECT_EQ(f.postedState(0), QStringLiteral("success"));
    EXPECT_EQ(f.controller->displaySendCounter(), 3); // the open's own send, then these two
}

TEST(CustomerDisplayMessages, FailedSettingsReadSendsAdvertsOff)
{
    SendFixture f;
    f.open();
    test::await(f.controller->sendCustomerDisplayState());
    // Shows that adverts are on when the read succeeds; otherwise the check for false below would
    // prove nothing.
    EXPECT_TRUE(QJsonDocument::fromJson(f.windows.posted.at(0).toUtf8()).object().value("adsEnabled").toBool());

    f.holdReads = true;
    QCoro::Task<> sending = f.controller->sendCustomerDisplayState();
    // Reads made while holdReads was off are not kept, so the front entry belongs to this send.
    f.reads.front()->setException(std::make_exception_ptr(std::runtime_error("okunamadı")));
    f.reads.front()->finish();
    test::await(std::move(sending));
    // The failed read costs only the adverts; the message itself still goes out.
    ASSERT_EQ(f.windows.posted.size(), 2);
    const QJsonObject sent = QJsonDocument::fromJson(f.windows.posted.at(1).toUtf8()).object();
    EXPECT_FALSE(sent.value("adsEnabled").toBool());
    EXPECT_TRUE(sent.value("adMediaPaths").toArray().isEmpty());
}

TEST(CustomerDisplayMessages, FailedCallIsLoggedAndTheWindowKept)
{
    {
        // The inner block ends this log capture before the second one below begins.
        SendFixture f;
        f.open();
        // Set only after opening, so the link already remembers a window when the call fails.
        f.windows.callFails = true;
        test::LogCapture log; // one capture at a time: they do not nest
        // The send completes normally even though the window call throws; the failure shows up
        // only in the log.
        test::await(f.controller->sendCustomerDisplayState());
        EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı mesajı gönderilemedi: ")), 1);
        EXPECT_TRUE(f.link.rememberedWindow());
    }

    // Nothing remembered: nothing posted, nothing logged.
    test::FakeAppWindows windows;
    devices::CustomerDisplayLink link(windows);
    test::LogCapture quiet;
    test::await(link.post(QStringLiteral(R"({"state":"idle"})")));
    link.postCustomerDisplayMessage(QStringLiteral(R"({"state":"idle"})"));
    // Both ways of posting stop before they reach the window layer: not even a "list" request is
    // recorded.
    EXPECT_TRUE(windows.requests.isEmpty());
    EXPECT_TRUE(quiet.lines().isEmpty());
}
