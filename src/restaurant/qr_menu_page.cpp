/*
 * Builds the guests' menu page as one HTML string: buildQrMenuHtml collects pieces in document
 * order and joins them with newlines. Menu data enters the page either as markup, through
 * escapeHtml and the number helpers, or as JSON in a script constant. The C++ side and the browser
 * side meet through names both must spell alike: the two meta tags, the data attributes of the add
 * buttons, and ids and classes such as cart-bar and hero. The C++ functions share no state; the
 * cart and its order key live in the page's script and are gone after a reload.
 */
#include "restaurant/qr_menu_page.h"

#include "core/ordered_json.h"


#include <cmath>

namespace tarvo::restaurant {

namespace {

// The class names must match those written by buildQrMenuHtml, appendQrPageCategory and the badge
// script. The hidden class has rules just for the cart bar and the toast, so setting it on another
// element changes nothing. The body's bottom padding leaves room for the cart bar, which is fixed
// over the end of the page.
const char* const kQrPageStyle = R"CSS(:root { --primary: #1565C0; --surface: #F5F9FD; --text: #1A237E; }
* { box-sizing: border-box; }
body { margin: 0; font-family: "Segoe UI", system-ui, sans-serif; background: var(--surface); color: var(--text); padding-bottom: 5rem; }
header.hero { background: linear-gradient(135deg, #1565C0, #42A5F5); color: #fff; text-align: center; padding: 1.75rem 1rem 1.25rem; }
header.hero h1 { margin: 0 0 0.5rem; font-size: 1.6rem; }
header.hero .meta { margin: 0.25rem 0; opacity: 0.92; }
header.hero .meta a { color: #fff; }
header.hero .badge { display: inline-block; margin: 0.5rem 0.25rem 0; padding: 0.25rem 0.75rem; border-radius: 999px; background: rgba(255, 255, 255, 0.2); font-size: 0.85rem; }
.masa-badge { font-weight: bold; margin-top: 0.5rem; }
main { max-width: 720px; margin: 0 auto; padding: 1rem; }
section.category { background: #fff; border-radius: 14px; box-shadow: 0 2px 8px rgba(21, 101, 192, 0.08); margin-bottom: 1rem; padding: 0.75rem 1rem; }
section.category h2 { color: var(--primary); font-size: 1.15rem; margin: 0.25rem 0 0.5rem; }
.product-list { list-style: none; margin: 0; padding: 0; }
.product-item { display: flex; align-items: center; gap: 0.75rem; padding: 0.6rem 0; border-top: 1px solid #E3EDF7; }
.product-item:first-child { border-top: none; }
.product-name { flex: 1; font-weight: bold; overflow-wrap: anywhere; }
.product-actions { display: flex; align-items: center; gap: 0.6rem; }
.product-price { color: var(--primary); white-space: nowrap; }
.add-btn { width: 34px; height: 34px; border: none; border-radius: 50%; background: var(--primary); color: #fff; font-size: 1.3rem; line-height: 1; cursor: pointer; }
.cart-bar { position: fixed; left: 0; right: 0; bottom: 0; z-index: 20; display: flex; align-items: center; justify-content: space-between; gap: 1rem; background: #fff; box-shadow: 0 -2px 10px rgba(0, 0, 0, 0.12); padding: 0.75rem 1rem calc(0.75rem + env(safe-area-inset-bottom)); }
.cart-submit { border: none; border-radius: 10px; background: var(--primary); color: #fff; font-size: 1rem; font-weight: bold; padding: 0.7rem 1.2rem; cursor: pointer; }
.cart-submit:disabled { opacity: 0.6; }
.cart-toast { position: fixed; left: 50%; bottom: 5.5rem; transform: translateX(-50%); z-index: 30; color: #fff; padding: 0.7rem 1.1rem; border-radius: 10px; max-width: 90%; text-align: center; }
.cart-bar.hidden, .cart-toast.hidden { display: none; }
footer { text-align: center; color: #90A4AE; font-size: 0.8rem; padding: 1rem; })CSS";

// The table's label goes in as text only: a crafted "masa" parameter never becomes markup.
const char* const kQrPageBadgeScript = R"JS((function () {
  var params = new URLSearchParams(window.location.search);
  var masa = params.get('masa') || '';
  var tableId = params.get('table_id') || '';
  if (!masa && !tableId) return;
  var label = masa ? masa : 'Masa #' + tableId;
  var hero = document.querySelector('.hero');
  if (!hero) return;
  var badge = document.createElement('p');
  badge.className = 'badge masa-badge';
  badge.textContent = label;
  hero.appendChild(badge);
})();)JS";

// The table token of the QR link goes with the order: without it the cloud cannot tell a guest at
// the table from anybody who knows the menu's address. Each cart sent gets a random order key, kept
// while the same cart is sent again (an answer that failed or never came) and made anew once the
// cart was accepted or has changed: the cloud takes one order per key.
const char* const kQrPageCartScript = R"JS((function () {
  var params = new URLSearchParams(window.location.search);
  var tableId = params.get('table_id') || '';
  var tableName = params.get('masa') || tableId || 'Masa';
  var tableToken = params.get('table_token') || '';
  function metaContent(name) {
    var meta = document.querySelector('meta[name="' + name + '"]');
    return meta ? (meta.getAttribute('content') || '') : '';
  }
  var slug = metaContent('tarvo-menu-slug');
  var orderUrl = metaContent('tarvo-order-cloud');
  var cart = {};
  var sending = null; // the cart last sent without success (its items as JSON text) and its order key
  function newOrderKey() {
    var bytes = new Uint8Array(16);
    if (window.crypto && window.crypto.getRandomValues) {
      window.crypto.getRandomValues(bytes);
    } else {
      for (var i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
    }
    var key = '';
    for (var j = 0; j < bytes.length; j++) key += (bytes[j] < 16 ? '0' : '') + bytes[j].toString(16);
    return key;
  }
  function showToast(text, success) {
    var toast = document.getElementById('cart-toast');
    if (!toast) return;
    toast.textContent = text;
    toast.style.background = success ? '#1B5E20' : '#C62828';
    toast.classList.remove('hidden');
    setTimeout(function () { toast.classList.add('hidden'); }, 3200);
  }
  function refresh() {
    var count = 0;
    var total = 0;
    Object.keys(cart).forEach(function (key) {
      count += cart[key].quantity;
      total += cart[key].quantity * cart[key].unit_price;
    });
    var countEl = document.getElementById('cart-count');
    var totalEl = document.getElementById('cart-total');
    var bar = document.getElementById('cart-bar');
    if (countEl) countEl.textContent = String(count);
    if (totalEl) totalEl.textContent = total.toFixed(2).replace('.', ',') + ' \u20BA';
    if (bar) {
      if (count > 0) bar.classList.remove('hidden');
      else bar.classList.add('hidden');
    }
  }
  Array.prototype.forEach.call(document.getElementsByClassName('add-btn'), function (button) {
    button.addEventListener('click', function () {
      var key = button.getAttribute('data-id') || '';
      if (!cart[key]) {
        cart[key] = {
          product_id: Number(key),
          product_name: button.getAttribute('data-name') || '',
          quantity: 0,
          unit_price: Number(button.getAttribute('data-price'))
        };
      }
      cart[key].quantity += 1;
      refresh();
    });
  });
  refresh();
  var submit = document.getElementById('cart-submit');
  if (!submit) return;
  function Refusal(message) { this.message = message; }
  submit.addEventListener('click', function () {
    var items = Object.keys(cart).map(function (key) { return cart[key]; })
      .filter(function (entry) { return entry.quantity > 0; })
      .sort(function (a, b) { return a.product_id - b.product_id; })
      .map(function (entry) {
        return { product_id: entry.product_id, product_name: entry.product_name, quantity: entry.quantity, unit_price: entry.unit_price };
      });
    if (items.length === 0) return;
    if (!tableId) {
      showToast('Masa QR kodu gerekli.', false);
      return;
    }
    submit.disabled = true;
    var itemsText = JSON.stringify(items);
    if (!sending || sending.items !== itemsText) sending = { items: itemsText, key: newOrderKey() };
    var body = { slug: slug, table_id: tableId, table_name: tableName, items: items };
    if (tableToken) body.table_token = tableToken;
    body.order_key = sending.key;
    var request = orderUrl
      ? fetch(orderUrl, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
          .then(function (response) {
            return response.json().then(function (reply) { return { status: response.status, reply: reply }; });
          })
      : Promise.reject(new Refusal('Sipari\u015F adresi tan\u0131ml\u0131 de\u011Fil'));
    request.then(function (answer) {
      var reply = answer.reply;
      if (answer.status >= 200 && answer.status < 300 && reply && reply.success === true) {
        sending = null;
        cart = {};
        refresh();
        showToast('Sipari\u015F garson onay\u0131na g\u00F6nderildi!', true);
        return;
      }
      var message = reply && reply.message !== undefined && reply.message !== null && String(reply.message) !== ''
        ? String(reply.message) : 'G\u00F6nderilemedi';
      throw new Refusal(message);
    }).catch(function (error) {
      showToast(error instanceof Refusal && error.message ? error.message : 'Ba\u011Flant\u0131 hatas\u0131', false);
    }).then(function () {
      submit.disabled = false;
    });
  });
})();)JS";

// The whole-number reading goes first because it keeps large integer ids exact, which a double
// cannot do above 2^53. Text such as "12.0" fails that reading and reaches 12 through
// menuPriceNumber; null and unreadable text come out as 0. The result is an integer, so its digits
// need no escaping in the button's attribute.
qint64 qrPageProductId(const QVariant& id)
{
    bool ok = false;
    const qint64 whole = id.toLongLong(&ok);
    if (ok)
        return whole;
    const double number = menuPriceNumber(id);
    return std::isfinite(number) ? qint64(number) : 0;
}

// A key missing from a row gives an invalid QVariant, which also counts as null, so a missing
// column and a NULL one both become empty text.
QString qrPageText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// Appends one category section, its rows in the order given. The add button's data-id, data-name
// and data-price are all the cart script knows of a product, so renaming one of them here means
// changing the script's getAttribute calls too. The id is also the cart's key: two rows with the
// same id are counted as one cart line, with the name and price of the button clicked first.
void appendQrPageCategory(QStringList& out, const QString& name, const QList<QVariantMap>& rows)
{
    out << QStringLiteral("<section class=\"category\">") << QStringLiteral("<h2>") + escapeHtml(name) + QStringLiteral("</h2>")
        << QStringLiteral("<ul class=\"product-list\">");
    for (const QVariantMap& row : rows) {
        // Escaped once and used twice below, as element text and inside a double-quoted attribute;
        // escapeHtml covers both places. The browser undoes the entities, so the order carries the
        // plain name.
        const QString productName = escapeHtml(qrPageText(row.value(QStringLiteral("name"))));
        const QVariant price = row.value(QStringLiteral("price"));
        const QString unit = qrPageText(row.value(QStringLiteral("unit_type")));
        // This is the text the guest sees: a price of 12.5 sold by "kg" reads "12.50 ₺ / kg", and
        // a price that cannot be read shows as 0.00.
        QString priceText = QString::number(menuPriceNumber(price), 'f', 2) + QStringLiteral(" ₺");
        if (!unit.isEmpty())
            priceText += QStringLiteral(" / ") + escapeHtml(unit);
        // The shown price is rounded, while data-price keeps up to 15 significant digits for a
        // real. A price of 3.456 is shown as 3.46, but the cart multiplies 3.456, so three pieces
        // total 10.37 and not 10.38.
        out << QStringLiteral("<li class=\"product-item\">")
            << QStringLiteral("<span class=\"product-name\">") + productName + QStringLiteral("</span>")
            << QStringLiteral("<span class=\"product-actions\">")
            << QStringLiteral("<span class=\"product-price\">") + priceText + QStringLiteral("</span>")
            << QStringLiteral("<button type=\"button\" class=\"add-btn\" data-id=\"")
                + QString::number(qrPageProductId(row.value(QStringLiteral("id")))) + QStringLiteral("\" data-name=\"")
                + productName + QStringLiteral("\" data-price=\"") + escapeHtml(storedNumberText(price))
                + QStringLiteral("\">+</button>")
            << QStringLiteral("</span>") << QStringLiteral("</li>");
    }
    out << QStringLiteral("</ul>") << QStringLiteral("</section>");
}

// Makes the array that buildQrMenuHtml places in the page as a script constant. The price goes
// through menuPriceNumber, so it is a finite number: JSON has no way to write infinity or NaN.
// Names and categories go in without HTML escaping, since entities are not decoded inside a script
// element.
QString qrPageProductsJson(const QList<QVariantMap>& products)
{
    core::OrderedJson array = core::OrderedJson::array();
    for (const QVariantMap& row : products) {
        array.append(core::OrderedJson::object({
            { QStringLiteral("id"), core::OrderedJson::fromVariant(row.value(QStringLiteral("id"))) },
            { QStringLiteral("name"), qrPageText(row.value(QStringLiteral("name"))) },
            { QStringLiteral("price"), menuPriceNumber(row.value(QStringLiteral("price"))) },
            { QStringLiteral("category"), qrPageText(row.value(QStringLiteral("category"))) },
        }));
    }
    QString json = array.toCompactJsonText();
    // No product text may close the script element.
    json.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    return json;
}

} // namespace

QString escapeHtml(const QString& text)
{
    QString escaped = text;
    // The ampersand has to be first. If it came after the others, "<" would become "&lt;" and then
    // "&amp;lt;", and the guest would see the entity instead of the sign.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return escaped;
}

// An invalid date and time gives empty text, not an error.
QString formatMenuStamp(const QDateTime& when) { return when.toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

// The result is finite for every input, which lets the callers format, compare or write it to JSON
// without checking again. The price is 0 both for a real zero and for a value that cannot be read;
// callers cannot tell the two apart.
double menuPriceNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0;
    }
    // Integers need no finiteness check, but above 2^53 the double may be a neighbouring value.
    // Where exact digits matter, storedNumberText handles the integer types itself.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        // The decimal sign must be a point: "12.50" gives 12.5, but "12,50" does not parse and
        // gives 0. A successful parse is not enough, because Qt also accepts "inf" and "nan" as
        // numbers.
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0;
    }
    // Null, missing and boolean values end here.
    default:
        return 0;
    }
}

QString storedNumberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Integers are written from their own digits and do not pass through a double, so 12 stays
        // "12".
        return QString::number(value.toLongLong());
    default:
        break;
    }
    // From here on the value counts as a real, whatever type it was stored as: the text "12"
    // becomes "12.0" and a null becomes "0.0".
    const double number = menuPriceNumber(value);
    // The bound keeps the cast to qint64 in range and stays where doubles hold whole numbers
    // exactly. From 1e15 on, the general format below takes over and writes 1e15 as "1e+15".
    if (number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number)) + QStringLiteral(".0");
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as "0.3".
    return QString::number(number, 'g', 15);
}

QString buildQrMenuHtml(const QrMenuPageInput& input, const QDateTime& stampTime)
{
    QStringList out;
    out << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html lang=\"tr\">") << QStringLiteral("<head>")
        << QStringLiteral("<meta charset=\"utf-8\">")
        << QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    // Without a slug the tag is left out; the cart script then reads an empty text and sends that
    // as the slug.
    if (!input.slug.isEmpty())
        out << QStringLiteral("<meta name=\"tarvo-menu-slug\" content=\"") + escapeHtml(input.slug) + QStringLiteral("\">");
    // When this tag is missing, the cart script still collects items, but on submit it shows a
    // message instead of making a request. A missing address and an empty one are treated alike.
    if (input.orderUrl && !input.orderUrl->isEmpty())
        out << QStringLiteral("<meta name=\"tarvo-order-cloud\" content=\"") + escapeHtml(*input.orderUrl)
                + QStringLiteral("\">");
    // Escaped once for both the title element and the heading. An empty name is not replaced here;
    // the caller has to supply any default.
    const QString title = escapeHtml(input.title);
    out << QStringLiteral("<title>") + title + QStringLiteral(" — Menü</title>") << QStringLiteral("<style>")
        << QString::fromUtf8(kQrPageStyle) << QStringLiteral("</style>") << QStringLiteral("</head>")
        << QStringLiteral("<body>") << QStringLiteral("<header class=\"hero\">")
        << QStringLiteral("<h1>") + title + QStringLiteral("</h1>");
    // Trimming comes before the check, so an address of blanks does not leave an empty paragraph
    // in the header.
    const QString address = input.address.value_or(QString()).trimmed();
    if (!address.isEmpty())
        out << QStringLiteral("<p class=\"meta\">") + escapeHtml(address) + QStringLiteral("</p>");
    // The same text serves as the link target and as the label, so inner spaces stay in both.
    // Testing it after escaping is sound, as escaping never empties a text.
    const QString phone = escapeHtml(input.phone.value_or(QString()).trimmed());
    if (!phone.isEmpty())
        out << QStringLiteral("<p class=\"meta\"><a href=\"tel:") + phone + QStringLiteral("\">") + phone
                + QStringLiteral("</a></p>");
    out << QStringLiteral("<p class=\"badge\">Tarvo QR Menü · ") + formatMenuStamp(stampTime) + QStringLiteral("</p>")
        << QStringLiteral("</header>") << QStringLiteral("<main>");
    // The names set the order and the groups are looked up by name, the first match being used. A
    // group whose name is not listed stays off the page, and so does a name without a group. With
    // the names A, B and the groups B (2 rows) and A (no rows), only the section for B is written.
    for (const QString& category : input.categoryNames) {
        for (const auto& [name, rows] : input.productsByCategory) {
            if (name != category)
                continue;
            if (!rows.isEmpty())
                appendQrPageCategory(out, name, rows);
            break;
        }
    }
    // The scripts run as soon as the parser reaches them, so they must come after the elements
    // they look up: the badge script needs the header, the cart script the add buttons, the bar
    // and the submit button. Placed in the head, the cart script would find no submit button and
    // stop.
    out << QStringLiteral("</main>") << QStringLiteral("<script>")
        << QStringLiteral("const TARVO_PRODUCTS = ") + qrPageProductsJson(input.menuProducts) + QLatin1Char(';')
        << QStringLiteral("</script>") << QStringLiteral("<div id=\"cart-bar\" class=\"cart-bar hidden\">")
        << QStringLiteral("<div class=\"cart-summary\"><span id=\"cart-count\">0</span> ürün · <strong "
                          "id=\"cart-total\">0,00 ₺</strong></div>")
        << QStringLiteral("<button type=\"button\" id=\"cart-submit\" class=\"cart-submit\">Sipariş Ver</button>")
        << QStringLiteral("</div>") << QStringLiteral("<div id=\"cart-toast\" class=\"cart-toast hidden\"></div>")
        << QStringLiteral("<footer>Tarvo ile oluşturuldu</footer>") << QStringLiteral("<script>")
        << QString::fromUtf8(kQrPageBadgeScript) << QStringLiteral("</script>") << QStringLiteral("<script>")
        << QString::fromUtf8(kQrPageCartScript) << QStringLiteral("</script>") << QStringLiteral("</body>")
        << QStringLiteral("</html>");
    // Each list entry becomes one line and the page ends with a newline. An entry is not split, so
    // text that must stay together has to be joined with "+" before it is appended.
    QString page;
    for (const QString& piece : out) {
        page += piece;
        page += QLatin1Char('\n');
    }
    return page;
}

} // namespace tarvo::restaurant
