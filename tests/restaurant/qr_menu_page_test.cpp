/*
 * Checks the HTML text that buildQrMenuHtml makes for a guest menu page, and the helpers that
 * write numbers, escape text and format the time. cafeMenu supplies an input whose names and
 * prices carry markup characters, and linesBetween cuts out the stretches of the page that are
 * compared line by line. The style rules and the two longer scripts are left out of those
 * comparisons. The time is passed in as kPageStamp, so the output does not depend on when the test
 * runs.
 */
#include "restaurant/qr_menu_page.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using restaurant::QrMenuPageInput;

// The columns are plain QVariants, so a test can put a text or a null where a number is usual, as
// cafeMenu does for the cake.
QVariantMap pageProduct(QVariant id, QVariant name, QVariant price, QVariant unit, QVariant category)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("name"), name }, { QStringLiteral("price"), price },
        { QStringLiteral("unit_type"), unit }, { QStringLiteral("category"), category } };
}

// The lines of the page from the first line equal to `from` up to and including `to`.
QStringList linesBetween(const QString& page, const QString& from, const QString& to)
{
    const QStringList lines = page.split(QLatin1Char('\n'));
    // indexOf compares whole lines, so a line that only contains the mark is not a match.
    const qsizetype start = lines.indexOf(from);
    // The search for the last line begins at the first one, so an equal line further up the page
    // cannot end the stretch too early.
    const qsizetype end = lines.indexOf(to, start);
    // A missing mark gives an empty list, which then fails against the expected lines and prints
    // both.
    if (start < 0 || end < 0)
        return {};
    // The extra one keeps the closing line: start 4 and end 6 give three lines.
    return lines.mid(start, end - start + 1);
}

// Three categories with the middle one empty. The toast names "sicak" as its own category but is
// filed under "İçecekler", so the body must take its headings from the grouping while the script
// constant shows the product's own category.
QrMenuPageInput cafeMenu()
{
    QrMenuPageInput input;
    input.title = QStringLiteral("Kafe");
    // The outer spaces must be trimmed and the ampersand escaped: the page shows "Moda Cad. 5
    // &amp; 7".
    input.address = QStringLiteral("  Moda Cad. 5 & 7  ");
    // A phone of spaces only counts as none, so the expected header has a single meta paragraph,
    // the address.
    input.phone = QStringLiteral("   ");
    input.slug = QStringLiteral("kafe");
    input.orderUrl = QStringLiteral("https://bulut.test/functions/v1/qr-order-submit?a=1&b=2");
    // The name holds each character that escaping has to deal with, plus single quotes, which stay
    // as they are.
    const QVariantMap toast = pageProduct(qint64(5), QStringLiteral("Tost & <Ayran> \"XL\" 'ev'"), 12.5, QStringLiteral("Adet"),
        QStringLiteral("sicak"));
    // An empty unit drops the " / unit" ending, so the price reads "12.00 ₺" where the toast has
    // "12.50 ₺ / Adet".
    const QVariantMap water = pageProduct(qint64(7), QStringLiteral("Su"), 12.0, QStringLiteral(""), QStringLiteral("İçecekler"));
    // A text in the price column must not reach the markup as it is.
    const QVariantMap cake = pageProduct(QStringLiteral("9"), QStringLiteral("Kek</script>"),
        QStringLiteral("1\" onclick=\"x"), QVariant(), QVariant());
    // "Boş" has a name and an empty product list; no section for it may appear in the page.
    input.categoryNames = { QStringLiteral("İçecekler"), QStringLiteral("Boş"), QStringLiteral("Tatlılar") };
    input.productsByCategory = { { QStringLiteral("İçecekler"), { toast, water } }, { QStringLiteral("Boş"), {} },
        { QStringLiteral("Tatlılar"), { cake } } };
    input.menuProducts = { toast, water, cake };
    return input;
}

// The 41 seconds are there to be dropped: the badge shows 05.03.2025 09:07.
const QDateTime kPageStamp(QDate(2025, 3, 5), QTime(9, 7, 41));

TEST(QrMenuPage, GoldenHeadBodyAndProducts)
{
    const QString page = restaurant::buildQrMenuHtml(cafeMenu(), kPageStamp);

    // The order address sits in an attribute, so its "&b=2" is expected as "&amp;b=2".
    EXPECT_EQ(linesBetween(page, QStringLiteral("<!DOCTYPE html>"), QStringLiteral("<style>")),
        QStringList({
            QStringLiteral("<!DOCTYPE html>"),
            QStringLiteral("<html lang=\"tr\">"),
            QStringLiteral("<head>"),
            QStringLiteral("<meta charset=\"utf-8\">"),
            QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            QStringLiteral("<meta name=\"tarvo-menu-slug\" content=\"kafe\">"),
            QStringLiteral("<meta name=\"tarvo-order-cloud\" content=\"https://bulut.test/functions/v1/qr-order-submit?a=1&amp;b=2\">"),
            QStringLiteral("<title>Kafe — Menü</title>"),
            QStringLiteral("<style>"),
        }));

    // The same escaped text is expected twice, inside the span and in data-name. The double quotes
    // matter most in the second place, since a raw one would end the attribute.
    const QString toastName = QStringLiteral("Tost &amp; &lt;Ayran&gt; &quot;XL&quot; 'ev'");
    // Each price appears in two forms: two decimals for the guest and the stored number in
    // data-price, so 12.5 gives "12.50 ₺" and "12.5". The cake's price is not a number, so it
    // becomes 0.00 and 0.0 and its text appears nowhere.
    EXPECT_EQ(linesBetween(page, QStringLiteral("<body>"), QStringLiteral("</main>")),
        QStringList({
            QStringLiteral("<body>"),
            QStringLiteral("<header class=\"hero\">"),
            QStringLiteral("<h1>Kafe</h1>"),
            QStringLiteral("<p class=\"meta\">Moda Cad. 5 &amp; 7</p>"),
            QStringLiteral("<p class=\"badge\">Tarvo QR Menü · 05.03.2025 09:07</p>"),
            QStringLiteral("</header>"),
            QStringLiteral("<main>"),
            QStringLiteral("<section class=\"category\">"),
            QStringLiteral("<h2>İçecekler</h2>"),
            QStringLiteral("<ul class=\"product-list\">"),
            QStringLiteral("<li class=\"product-item\">"),
            QStringLiteral("<span class=\"product-name\">") + toastName + QStringLiteral("</span>"),
            QStringLiteral("<span class=\"product-actions\">"),
            QStringLiteral("<span class=\"product-price\">12.50 ₺ / Adet</span>"),
            QStringLiteral("<button type=\"button\" class=\"add-btn\" data-id=\"5\" data-name=\"") + toastName
                + QStringLiteral("\" data-price=\"12.5\">+</button>"),
            QStringLiteral("</span>"),
            QStringLiteral("</li>"),
            QStringLiteral("<li class=\"product-item\">"),
            QStringLiteral("<span class=\"product-name\">Su</span>"),
            QStringLiteral("<span class=\"product-actions\">"),
            QStringLiteral("<span class=\"product-price\">12.00 ₺</span>"),
            QStringLiteral("<button type=\"button\" class=\"add-btn\" data-id=\"7\" data-name=\"Su\" data-price=\"12.0\">+</button>"),
            QStringLiteral("</span>"),
            QStringLiteral("</li>"),
            QStringLiteral("</ul>"),
            QStringLiteral("</section>"),
            QStringLiteral("<section class=\"category\">"),
            QStringLiteral("<h2>Tatlılar</h2>"),
            QStringLiteral("<ul class=\"product-list\">"),
            QStringLiteral("<li class=\"product-item\">"),
            QStringLiteral("<span class=\"product-name\">Kek&lt;/script&gt;</span>"),
            QStringLiteral("<span class=\"product-actions\">"),
            QStringLiteral("<span class=\"product-price\">0.00 ₺</span>"),
            QStringLiteral(
                "<button type=\"button\" class=\"add-btn\" data-id=\"9\" data-name=\"Kek&lt;/script&gt;\" data-price=\"0.0\">+</button>"),
            QStringLiteral("</span>"),
            QStringLiteral("</li>"),
            QStringLiteral("</ul>"),
            QStringLiteral("</section>"),
            QStringLiteral("</main>"),
        }));

    EXPECT_EQ(linesBetween(page, QStringLiteral("</main>"), QStringLiteral("<footer>Tarvo ile oluşturuldu</footer>")),
        QStringList({
            QStringLiteral("</main>"),
            QStringLiteral("<script>"),
            QStringLiteral("const TARVO_PRODUCTS = [{\"id\":5,\"name\":\"Tost & \\u003cAyran> \\\"XL\\\" 'ev'\",\"price\":12.5,"
                           "\"category\":\"sicak\"},{\"id\":7,\"name\":\"Su\",\"price\":12,\"category\":\"İçecekler\"},"
                           "{\"id\":\"9\",\"name\":\"Kek\\u003c/script>\",\"price\":0,\"category\":\"\"}];"),
            QStringLiteral("</script>"),
            QStringLiteral("<div id=\"cart-bar\" class=\"cart-bar hidden\">"),
            QStringLiteral("<div class=\"cart-summary\"><span id=\"cart-count\">0</span> ürün · <strong "
                           "id=\"cart-total\">0,00 ₺</strong></div>"),
            QStringLiteral("<button type=\"button\" id=\"cart-submit\" class=\"cart-submit\">Sipariş Ver</button>"),
            QStringLiteral("</div>"),
            QStringLiteral("<div id=\"cart-toast\" class=\"cart-toast hidden\"></div>"),
            QStringLiteral("<footer>Tarvo ile oluşturuldu</footer>"),
        }));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</script>\n</body>\n</html>\n")));
    // Only the two page scripts and the constant: no product text opens or closes one.
    EXPECT_EQ(page.count(QStringLiteral("<script>")), 3);
    // The cake's name would raise this count to four if it reached the page unescaped.
    EXPECT_EQ(page.count(QStringLiteral("</script>")), 3);
}

TEST(QrMenuPage, OptionalLinesAndAnEmptyMenu)
{
    // Slug, order address, address and menu products are left at their defaults.
    QrMenuPageInput input;
    input.title = QString();
    input.phone = QStringLiteral(" 0212 555 01 02 ");
    input.categoryNames = { QStringLiteral("Tatlılar") };
    input.productsByCategory = { { QStringLiteral("Tatlılar"), {} } };
    const QString page = restaurant::buildQrMenuHtml(input, kPageStamp);

    // A missing slug or order address must leave its meta line out, not write one with empty
    // content.
    EXPECT_FALSE(page.contains(QStringLiteral("<meta name=\"tarvo-menu-slug\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("<meta name=\"tarvo-order-cloud\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("\n<title> — Menü</title>\n")));
    // The phone is trimmed for both the link and its text, and its inner spaces stay. The only
    // category has no products, so main closes right after it opens.
    EXPECT_EQ(linesBetween(page, QStringLiteral("<h1></h1>"), QStringLiteral("</main>")),
        QStringList({
            QStringLiteral("<h1></h1>"),
            QStringLiteral("<p class=\"meta\"><a href=\"tel:0212 555 01 02\">0212 555 01 02</a></p>"),
            QStringLiteral("<p class=\"badge\">Tarvo QR Menü · 05.03.2025 09:07</p>"),
            QStringLiteral("</header>"),
            QStringLiteral("<main>"),
            QStringLiteral("</main>"),
        }));
    // With no products the constant is still declared, as an empty array.
    EXPECT_TRUE(page.contains(QStringLiteral("\nconst TARVO_PRODUCTS = [];\n")));
}

TEST(QrMenuPage, StoredNumbersAndEscapes)
{
    struct Case {
        QVariant value;
        const char* text;
    };
    // A double keeps its decimal (12.0 gives "12.0") while an integer stays "12". Text is trimmed
    // and read as a number, and what cannot be read gives "0.0". The sum 0.1 + 0.2 is slightly
    // more than 0.3 as a double, so the last case fails if the full digits are written.
    for (const Case& c : { Case { 12.0, "12.0" }, Case { 12.5, "12.5" }, Case { qint64(12), "12" },
             Case { QStringLiteral(" 7.25 "), "7.25" }, Case { QStringLiteral("1\" onclick=\"x"), "0.0" }, Case { QVariant(), "0.0" },
             Case { 0.1 + 0.2, "0.3" } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(restaurant::storedNumberText(c.value), QString::fromUtf8(c.text));
    }
    // This also fixes the order of replacement: if "&" were replaced after "<", the result would
    // hold "&amp;lt;" instead of "&lt;".
    EXPECT_EQ(restaurant::escapeHtml(QStringLiteral("a&b<c>\"d\"'e'")), QStringLiteral("a&amp;b&lt;c&gt;&quot;d&quot;'e'"));
    // Text that looks escaped already is escaped again, so the guest sees exactly the characters
    // that were stored.
    EXPECT_EQ(restaurant::escapeHtml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    EXPECT_EQ(restaurant::formatMenuStamp(QDateTime(QDate(2025, 12, 31), QTime(23, 5))), QStringLiteral("31.12.2025 23:05"));
}

} // namespace
} // namespace tarvo::test
