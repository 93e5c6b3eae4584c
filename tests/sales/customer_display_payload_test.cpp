/*
 * Checks the way from a cart to the text sent to the customer display. A CartFixture holds the
 * catalog and the cart, while a CustomerDisplayRequest adds the display state, payment texts and
 * ads. buildCustomerDisplayPayload joins them with the paid amount, passed as text, and the tests
 * compare the resulting amounts or JSON. The last test hands a payload to a sink that records it
 * and to one that throws.
 */
#include "sales/customer_display_payload.h"
#include "sales/customer_display_sink.h"

#include "cart_fixture.h"
#include "support/sqlite_file.h"

#include <stdexcept>

using namespace tarvo;
using namespace tarvo::sales;

namespace {

// Returns the raw UTF-8 bytes, so a comparison also pins key order, number format and escaping,
// which comparing parsed JSON would let through.
QByteArray payloadText(const test::CartFixture& f, const QString& paid, const CustomerDisplayRequest& request)
{
    return buildCustomerDisplayPayload(f.cart, f.catalog(), paid, request).toJsonText();
}

TEST(CustomerDisplayPayload, KeysInTheirFixedOrder)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 100);
    f.putLine(1, 1);
    CustomerDisplayRequest request;
    request.state = defaultDisplayState(f.cart);
    // 150 paid on a total of 100 gives 50 change. Unset payment texts leave their keys out, while
    // adMediaPaths is written even when empty.
    EXPECT_EQ(payloadText(f, QStringLiteral("150"), request),
        QByteArray(R"({"state":"active","items":[{"name":"Çay","quantity":1,"lineTotal":100,"isPromotional":false}],)"
                   R"("subtotal":100,"discount":0,"promoSavings":0,"discountPercent":0,"total":100,"paidAmount":150,)"
                   R"("changeAmount":50,"adsEnabled":false,"adMediaPaths":[]})"));

    request.state = DisplayState::Payment;
    request.paymentType = QStringLiteral("Kredi Kartı");
    request.paymentMessage = QStringLiteral("Kredi Kartı — Ödeme alınıyor, lütfen bekleyiniz...");
    request.adsEnabled = true;
    request.adMediaPaths = { QStringLiteral("ads/a.png"), QStringLiteral("ads/\"b\".mp4") };
    // An empty paid text counts as 0, and the change stays 0 instead of becoming -100.
    EXPECT_EQ(payloadText(f, QString(), request),
        QByteArray(R"({"state":"payment","items":[{"name":"Çay","quantity":1,"lineTotal":100,"isPromotional":false}],)"
                   R"("subtotal":100,"discount":0,"promoSavings":0,"discountPercent":0,"total":100,"paidAmount":0,)"
                   R"("changeAmount":0,"adsEnabled":true,"paymentType":"Kredi Kartı",)"
                   R"("paymentMessage":"Kredi Kartı — Ödeme alınıyor, lütfen bekleyiniz...",)"
                   R"("adMediaPaths":["ads/a.png","ads/\"b\".mp4"]})"));
}

TEST(CustomerDisplayPayload, EmptyCartIsIdleWithZeroes)
{
    test::CartFixture f;
    CustomerDisplayRequest request;
    request.state = defaultDisplayState(f.cart);
    EXPECT_EQ(payloadText(f, QString(), request),
        QByteArray(R"({"state":"idle","items":[],"subtotal":0,"discount":0,"promoSavings":0,"discountPercent":0,)"
                   R"("total":0,"paidAmount":0,"changeAmount":0,"adsEnabled":false,"adMediaPaths":[]})"));
}

TEST(CustomerDisplayPayload, ChangeGivenOrComputed)
{
    // Without a given change it is paid minus the total of 100, but not below 0: 150 gives 50, 80
    // gives 0. A given value wins unchanged, even 0 with 150 paid, so the optional is needed to
    // tell 0 from not given.
    struct Case {
        const char* paid;
        std::optional<double> given;
        double change;
    } cases[] = {
        { "150", std::nullopt, 50 },
        { "80", std::nullopt, 0 },
        { "", std::nullopt, 0 },
        // An on-account sale that began as underpaid cash reports its shortfall.
        { "80", -20, -20 },
        { "150", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        test::CartFixture f;
        f.addProduct(1, QStringLiteral("Çay"), 100);
        f.putLine(1, 1);
        CustomerDisplayRequest request;
        request.state = DisplayState::Success;
        request.changeAmount = c.given;
        EXPECT_DOUBLE_EQ(buildCustomerDisplayPayload(f.cart, f.catalog(), QString::fromUtf8(c.paid), request).changeAmount,
            c.change);
    }
}

TEST(CustomerDisplayPayload, GiftItemsAndDiscountsFollowTheLines)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.addProduct(2, QStringLiteral("Tişört"), 100);
    f.addVariant(20, 2, 5, std::nullopt, QStringLiteral("M"), QStringLiteral("Kırmızı"));
    f.addCampaign(1, 1, 2, 1, 1);
    // Product 999 is not in the catalog, so its gift row gets a general name and adds nothing to
    // the savings.
    f.addCampaign(2, 1, 3, 999, 1);
    f.putLine(1, 3);
    CartAddition shirt;
    shirt.variant = f.variants.value(20);
    shirt.variantText = QStringLiteral(" M / Kırmızı ");
    // The modifier with an empty name leaves no trace in the item name, and the outer spaces of
    // the variant text are trimmed.
    shirt.modifiers = { test::CartFixture::modifier(1, 1, QStringLiteral("Hediye Paketi"), 0),
        test::CartFixture::modifier(2, 2, QString(), 0) };
    f.add(2, shirt);
    f.cart.lines[1].lineDiscountPercent = 10;
    f.cart.basketDiscountPercent = 50;

    CustomerDisplayRequest request;
    request.state = DisplayState::Active;
    const CustomerDisplayPayload payload = buildCustomerDisplayPayload(f.cart, f.catalog(), QString(), request);
    const QList<CustomerDisplayItem> items {
        { QStringLiteral("Çay"), 3, 30, false },
        { QStringLiteral("Tişört (M / Kırmızı, Hediye Paketi)"), 1, 90, false },
        { QStringLiteral("Çay (Bedava)"), 1, 0, true },
        { QStringLiteral("Ürün (Kampanya Bedava)"), 1, 0, true },
    };
    EXPECT_EQ(payload.items, items);
    EXPECT_DOUBLE_EQ(payload.promoSavings, 10);
    EXPECT_DOUBLE_EQ(payload.subtotal, 120);
    // The subtotal is 30 + 90, after the line discount of 10 % on the shirt. The free tea takes
    // off 10, the basket discount takes 50 % of the remaining 110, which is 55, and 120 - 65
    // leaves the total of 55.
    EXPECT_DOUBLE_EQ(payload.discount, 55 + 10);
    EXPECT_DOUBLE_EQ(payload.discountPercent, 50);
    EXPECT_DOUBLE_EQ(payload.total, 55);
}

class ThrowingSink final : public CustomerDisplaySink {
public:
    void postCustomerDisplayMessage(const QString&) override { throw std::runtime_error("pencere yok"); }
};

TEST(CustomerDisplayPayload, SinkGetsTheTextAndFailuresAreOnlyLogged)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 100);
    f.putLine(1, 1);
    CustomerDisplayRequest request;
    request.state = DisplayState::Active;
    const CustomerDisplayPayload payload = buildCustomerDisplayPayload(f.cart, f.catalog(), QString(), request);

    RecordingCustomerDisplaySink sink;
    sendCustomerDisplayPayload(sink, payload);
    EXPECT_EQ(sink.messages(), QStringList { QString::fromUtf8(payload.toJsonText()) });

    // The capture has to exist before the failing send, or the log line would be missed.
    test::LogCapture log;
    ThrowingSink broken;
    EXPECT_NO_THROW(sendCustomerDisplayPayload(broken, payload));
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı mesajı gönderilemedi: pencere yok")), 1);
}

} // namespace
