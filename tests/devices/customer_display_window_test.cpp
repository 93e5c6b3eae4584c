/*
 * Shows AdCarousel and CustomerDisplayWindow as real widgets and checks what a customer would read
 * on them. The window is built on a CustomerDisplayState and follows it: a test gives the state a
 * JSON update, waits with settlesOn for the view to change and its fade to end, and then looks at
 * the labels and the carousel. Without that wait, labels of the previous view could still be
 * found. The rotation test gives its carousels an hour per page and fires the page timer by name,
 * so it never depends on the clock for a page change.
 */
#include "devices/customer_display_state.h"
#include "devices/ui/ad_carousel.h"
#include "devices/ui/customer_display_window.h"

#include "support/screenshots.h"
#include "support/waits.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tarvo::devices;
using tarvo::devices::ui::AdCarousel;
using tarvo::devices::ui::CustomerDisplayWindow;

namespace {

const QString kUpdateCart = QStringLiteral("update_cart");

// The file lives as long as dir, since QTemporaryDir removes its contents when it is destroyed.
// Tests therefore keep dir in scope while the image is in use.
QString writeImage(const QTemporaryDir& dir, const QString& name, QColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// findChildren searches all levels and includes hidden labels, so finding a text here does not
// prove that it is visible.
QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

void grab(QWidget& window, const char* name)
{
    tarvo::test::keepScreenshot(&window, QStringLiteral("display-%1").arg(QString::fromLatin1(name)));
}

// Waits until the window shows that view and its fade from the previous one has ended (the previous
// view is gone then).
bool settlesOn(const CustomerDisplayWindow& window, const QString& view)
{
    return tarvo::test::waitFor([&] {
        return window.currentViewName() == view && window.findChildren<QGraphicsOpacityEffect*>().isEmpty();
    });
}

} // namespace

TEST(CustomerDisplayCarousel, RotatesEveryPageTime)
{
    QTemporaryDir dir;
    const QString red = writeImage(dir, "a.png", Qt::red);
    const QString blue = writeImage(dir, "b.png", Qt::blue);

    const QString pageTime = QLatin1String(AdCarousel::kPageTimerName);
    // The page time is ended by the test; the slide between pages runs for real.
    AdCarousel single({ red }, 1h);
    single.resize(400, 300);
    single.show();
    // With one page there is nowhere to go: the index stays 0, but the timer is started again,
    // ready for a longer list.
    ASSERT_TRUE(tarvo::test::fireTimer(&single, pageTime));
    EXPECT_EQ(single.currentIndex(), 0);
    EXPECT_TRUE(single.advancePending()) << "a single page keeps waiting";

    AdCarousel two({ red, blue }, 1h);
    two.resize(400, 300);
    two.show();
    EXPECT_EQ(two.currentIndex(), 0);
    EXPECT_EQ(tarvo::test::namedTimer(&two, pageTime)->interval(), 3600 * 1000);
    ASSERT_TRUE(tarvo::test::fireTimer(&two, pageTime));
    // The index changes as soon as the slide begins, while the timer waits for its end, so a page
    // gets its full time after it has arrived.
    EXPECT_EQ(two.currentIndex(), 1);
    EXPECT_FALSE(two.advancePending()) << "the page time starts again once the slide arrives";
    ASSERT_TRUE(tarvo::test::waitFor([&] { return two.advancePending(); }));
    // The slide has ended exactly when the page's corner lies on the carousel's own corner.
    EXPECT_EQ(two.page(1)->mapTo(&two, QPoint(0, 0)), QPoint(0, 0));
    ASSERT_TRUE(tarvo::test::fireTimer(&two, pageTime));
    // After the last page the rotation goes back to the first.
    EXPECT_EQ(two.currentIndex(), 0);
    ASSERT_TRUE(tarvo::test::waitFor([&] { return two.advancePending(); }));

    // c.png was never written, so the new list contains a file that cannot be loaded, and the
    // rotation still has to stay armed.
    two.setMediaPaths({ red, blue, dir.filePath("c.png") });
    EXPECT_EQ(two.currentIndex(), 0);
    EXPECT_TRUE(two.advancePending());
}

TEST(CustomerDisplayCarousel, VideosArePlaceholdersAndUnreadableFilesBlack)
{
    QTemporaryDir dir;
    const QString image = writeImage(dir, "a.png", Qt::green);
    QFile broken(dir.filePath("bozuk.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Text under a .png name: whether a page has an image depends on the content being readable,
    // not on the extension.
    broken.write("bu bir resim değil");
    broken.close();
    // tanitim.MOV does not exist, so a video is recognised by its name alone, and upper case in
    // the extension makes no difference.
    AdCarousel carousel({ image, dir.filePath("tanitim.MOV"), broken.fileName() }, 5s);
    EXPECT_TRUE(carousel.page(0)->hasImage());
    EXPECT_TRUE(carousel.page(1)->isVideo());
    EXPECT_FALSE(carousel.page(2)->isVideo());
    EXPECT_FALSE(carousel.page(2)->hasImage());
    EXPECT_TRUE(isVideoMediaPath(QStringLiteral("/a/b.WebM")));
    // "mov" is the base name here; just the extension decides.
    EXPECT_FALSE(isVideoMediaPath(QStringLiteral("/a/mov.png")));
}

TEST(CustomerDisplayWindow, ShowsEachStateAsTheCustomerSeesIt)
{
    CustomerDisplayState state;
    CustomerDisplayWindow window(state);
    window.resize(1100, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settlesOn(window, QStringLiteral("idle")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Müşteri Ekranı — Tarvo"));
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("HOŞ GELDİNİZ!\nMUTLU ALIŞVERİŞLER DİLERİZ...")));
    grab(window, "idle");

    // Adverts on without media: still the welcome page, not a black area.
    state.handleDisplayUpdate(kUpdateCart, QStringLiteral(R"({"state":"idle","adsEnabled":true,"adMediaPaths":[]})"));
    EXPECT_FALSE(window.carousel()->isVisible());
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("Tarvo")));

    // The delimiter j is needed because the item name ends in )" and would close a plain raw
    // string. The last item is an empty object, there to bring out the fallback name and quantity.
    state.handleDisplayUpdate(kUpdateCart,
        QStringLiteral(R"j({"state":"active","items":[{"name":"<b>x</b>","quantity":2,"lineTotal":30},)j"
                       R"j({"name":"Çay (Bedava)","quantity":1,"lineTotal":0,"isPromotional":true},{}],)j"
                       R"j("subtotal":45,"discount":"4.5","total":40.5})j"));
    ASSERT_TRUE(settlesOn(window, QStringLiteral("active")));
    const QStringList basket = labelTexts(window);
    // Amounts are shown with two decimals, also when they arrive as text: "4.5" becomes "4.50 ₺".
    // "Ürün" and "x0" come from the empty item.
    for (const char* text : { "Sepetiniz", "Özet", "TOPLAM TUTAR", "İNDİRİM", "ÖDENECEK", "45.00 ₺", "4.50 ₺", "40.50 ₺",
             "x2", "Ürün", "x0" })
        EXPECT_TRUE(basket.contains(QString::fromUtf8(text))) << text;
    const auto names = window.findChildren<QLabel*>(QStringLiteral("itemName"));
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first()->text(), QStringLiteral("<b>x</b>"));
    // A QLabel guesses its format by default and would turn <b>x</b> into a bold x, so item names
    // have to be forced to plain text.
    EXPECT_EQ(names.first()->textFormat(), Qt::PlainText);
    grab(window, "active");

    state.handleDisplayUpdate(kUpdateCart, QStringLiteral(R"({"state":"payment","paymentType":"Kredi Kartı"})"));
    ASSERT_TRUE(settlesOn(window, QStringLiteral("payment")));
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("Kredi Kartı — Ödeme Alınıyor...")));
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("Lütfen bekleyiniz")));
    grab(window, "payment");

    state.handleDisplayUpdate(kUpdateCart, QStringLiteral(R"({"state":"success","changeAmount":20})"));
    ASSERT_TRUE(settlesOn(window, QStringLiteral("success")));
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("Para Üstü: 20.00 ₺")));
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("İşlem Başarılı, Teşekkür Ederiz!")));
    grab(window, "success");

    // 0.005 is above zero but too small to hand back, so there must be no change line at all, and
    // the thank-you text takes its two-line form.
    state.handleDisplayUpdate(kUpdateCart, QStringLiteral(R"({"state":"success","changeAmount":0.005})"));
    ASSERT_TRUE(settlesOn(window, QStringLiteral("success")));
    EXPECT_TRUE(window.findChildren<QLabel*>(QStringLiteral("changeLine")).isEmpty());
    EXPECT_TRUE(labelTexts(window).contains(QStringLiteral("İşlem Başarılı!\nTeşekkür Ederiz!")));
}

TEST(CustomerDisplayWindow, AdvertsFillTheIdleScreenAndSitBesideTheBasket)
{
    QTemporaryDir dir;
    const QString image = writeImage(dir, "a.png", QColor(200, 120, 40));
    CustomerDisplayState state;
    CustomerDisplayWindow window(state, 5s);
    window.resize(1100, 720);
    window.show();
    // The tail of a message: it starts with a comma and closes the object, so the texts put in
    // front of it leave their brace open. The first one gives
    // {"state":"idle","adsEnabled":true,"adMediaPaths":[...]}.
    const QString ads = QStringLiteral(R"(,"adsEnabled":true,"adMediaPaths":[")") + image + QStringLiteral(R"("]})");
    state.handleDisplayUpdate(kUpdateCart, QStringLiteral(R"({"state":"idle")") + ads);
    ASSERT_TRUE(settlesOn(window, QStringLiteral("idle")));
    EXPECT_TRUE(window.carousel()->isVisible());
    // On the idle screen the adverts take the full 1100 of the window's width.
    EXPECT_EQ(window.carousel()->width(), 1100);
    grab(window, "adverts-idle");

    state.handleDisplayUpdate(kUpdateCart,
        QStringLiteral(R"j({"state":"active","items":[{"name":"Tost (Büyük, Kaşar)","quantity":1,"lineTotal":85}],"subtotal":85,"total":85)j") + ads);
    ASSERT_TRUE(settlesOn(window, QStringLiteral("active")));
    EXPECT_TRUE(window.carousel()->isVisible());
    // Beside the basket the adverts must stay narrower than 550, so that the basket keeps the
    // larger part.
    EXPECT_LT(window.carousel()->width(), 1100 / 2);
    grab(window, "adverts-active");
}
