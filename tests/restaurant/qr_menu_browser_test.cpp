/*
 * Builds the guest menu page, serves it from a local HTTP server and operates it in a real
 * headless Chromium. DevToolsBrowser starts the browser and turns its message socket into blocking
 * calls; MenuPageHost serves the page and records the order posts. A test sets the host's reply,
 * clicks through the page by evaluating scripts, waits for the toast and then compares the
 * recorded post. Everything shares the test's event loop, so waiting must go through waitFor,
 * which lets both the server and the socket make progress. One order is finally stored through the
 * order service, to show whose price counts.
 */
#include "restaurant_fixture.h"

#include "restaurant/qr_menu_page.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <memory>

namespace tarvo::test {
namespace {

// A headless browser of the machine driven over its DevTools socket: nothing of the page is
// simulated, the browser's own parser, scripts and fetch run it.
class DevToolsBrowser {
public:
    // Asks the browser to close first and falls back to killing it if it is still running after
    // the wait, or if the socket never connected. The process has to be gone before the members
    // are destroyed, since the profile directory it writes to is removed with them.
    ~DevToolsBrowser()
    {
        // Closed through its socket the browser ends its helper processes too, before the profile goes.
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_process) {
            // The id lies far above what the call counter reaches, so it cannot be confused with a
            // pending call. No reply is awaited.
            m_socket->sendTextMessage(QStringLiteral(R"({"id":999999,"method":"Browser.close"})"));
            // Out before the wait: the wait runs no event loop that would send it.
            m_socket->flush();
            m_process->waitForFinished(30000);
        }
        if (m_socket)
            m_socket->close();
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(20000);
        }
    }

    // The browser named by TARVO_CHROMIUM, else "chromium" on the path.
    static QString executable()
    {
        const QString named = qEnvironmentVariable("TARVO_CHROMIUM");
        return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("chromium")) : named;
    }

    // Gives false with the reason in why when the browser is missing, does not start, opens no
    // socket or refuses the connection. call() uses the socket unchecked, so a test must stop if
    // this fails.
    bool start(QString& why)
    {
        const QString program = executable();
        if (program.isEmpty()) {
            why = QStringLiteral("chromium bulunamadı (scripts/install-deps kurar)");
            return false;
        }
        m_process = std::make_unique<QProcess>();
        // Error output is merged in so that the message for a socket that never opened can include
        // whatever the browser printed.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(program,
            { QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-dev-shm-usage"),
                QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
                QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir=") + m_profile.path(),
                QStringLiteral("about:blank") });
        if (!m_process->waitForStarted(30000)) {
            why = QStringLiteral("chromium başlamadı: ") + m_process->errorString();
            return false;
        }
        // The browser names its socket in the profile once it listens.
        QStringList active;
        // The file holds the port on its first line and the socket's path on its second. It can be
        // seen before it is complete, hence the demand for two non-empty lines rather than for the
        // file alone.
        const bool listening = waitFor(
            [&] {
                QFile file(m_profile.filePath(QStringLiteral("DevToolsActivePort")));
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                active = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return active.size() >= 2;
            },
            60000);
        if (!listening) {
            why = QStringLiteral("DevTools soketi açılmadı: ") + QString::fromUtf8(m_process->readAll());
            return false;
        }
        m_socket = std::make_unique<QWebSocket>();
        // Messages with an id answer a call and are kept under that id; the rest are events and
        // are kept in order of arrival. This runs only while the event loop does, which during a
        // call is inside waitFor.
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains(QStringLiteral("id")))
                m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
            else
                events.append(message);
        });
        // The path line begins with its own slash, so port and path are simply joined.
        m_socket->open(QUrl(QStringLiteral("ws://127.0.0.1:") + active.at(0).trimmed() + active.at(1).trimmed()));
        if (!waitFor([&] { return m_socket->state() == QAbstractSocket::ConnectedState; }, 30000)) {
            why = QStringLiteral("DevTools soketine bağlanılamadı");
            return false;
        }
        return true;
    }

    // Sends one command and blocks until the reply with the same id is in, up to a minute. Events
    // and other replies may arrive in between without disturbing it. A timeout or an error reply
    // marks the test as failed but does not stop it; the caller then gets an empty object.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, const QString& session = {})
    {
        const int id = ++m_lastId;
        QJsonObject message { { QStringLiteral("id"), id }, { QStringLiteral("method"), method },
            { QStringLiteral("params"), params } };
        // Commands for a tab carry its session id; without one the command goes to the browser
        // itself.
        if (!session.isEmpty())
            message.insert(QStringLiteral("sessionId"), session);
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        if (!waitFor([&] { return m_replies.contains(id); }, 60000)) {
            ADD_FAILURE() << "DevTools yanıt vermedi: " << method.toStdString();
            return {};
        }
        // Taken out rather than read, so the table holds only replies not yet collected.
        const QJsonObject reply = m_replies.take(id);
        EXPECT_FALSE(reply.contains(QStringLiteral("error"))) << method.toStdString() << ": "
                                                                << QJsonDocument(reply).toJson().toStdString();
        return reply.value(QStringLiteral("result")).toObject();
    }

    // A new tab on the address; gives its session.
    QString open(const QString& url)
    {
        const QString target
            = call(QStringLiteral("Target.createTarget"), { { QStringLiteral("url"), QStringLiteral("about:blank") } })
                  .value(QStringLiteral("targetId"))
                  .toString();
        // With flatten the tab's messages travel over this same socket, told apart by the session
        // id, so no second connection is needed.
        const QString session = call(QStringLiteral("Target.attachToTarget"),
            { { QStringLiteral("targetId"), target }, { QStringLiteral("flatten"), true } })
                                    .value(QStringLiteral("sessionId"))
                                    .toString();
        // Page events are switched on before navigating. The tab starts blank for this reason: a
        // dialog opened while the menu page loads would otherwise go unreported.
        call(QStringLiteral("Page.enable"), {}, session);
        call(QStringLiteral("Page.navigate"), { { QStringLiteral("url"), url } }, session);
        // The blank page is itself "complete", so the ready state alone could be true before the
        // navigation took effect. The footer exists only in the menu page and shows that the new
        // document is there.
        EXPECT_TRUE(waitFor(
            [&] {
                return evaluate(session, QStringLiteral("document.readyState === 'complete' && !!document.querySelector('footer')"))
                    .toBool();
            },
            60000));
        return session;
    }

    // The reply nests the value: the command's result holds an object called result, and the value
    // sits in that. Returning by value gives plain JSON instead of a handle. A script's null
    // arrives as a JSON null, which callers tell apart from an empty text.
    QJsonValue evaluate(const QString& session, const QString& expression)
    {
        const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"), expression }, { QStringLiteral("returnByValue"), true } }, session);
        return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Looks through the events of all tabs since the start, as the list is not cleared. A dialog
    // in one case therefore makes the later cases fail as well.
    bool dialogOpened() const
    {
        return std::any_of(events.begin(), events.end(), [](const QJsonObject& event) {
            return event.value(QStringLiteral("method")).toString() == QStringLiteral("Page.javascriptDialogOpening");
        });
    }

    QList<QJsonObject> events;

private:
    // Declared first and so destroyed last, after the socket and process objects.
    QTemporaryDir m_profile;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QWebSocket> m_socket;
    QHash<int, QJsonObject> m_replies;
    int m_lastId = 0;
};

// Serves the menu page and takes its order posts, answering as the case says.
class MenuPageHost {
public:
    MenuPageHost()
    {
        // No routes are registered, so every request ends up here. The page and the reply are read
        // when a request comes in, which lets a test change them between requests.
        m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            if (path == QStringLiteral("/menu")) {
                responder.write(page.toUtf8(), "text/html; charset=utf-8", QHttpServerResponder::StatusCode::Ok);
            } else if (path == QStringLiteral("/order") && request.method() == QHttpServerRequest::Method::Post) {
                // Recorded before the answer is dropped: a lost answer means that the order did
                // arrive and only the guest's browser does not know.
                posts.append(request.body());
                if (dropAnswers > 0) {
                    --dropAnswers;
                    // Closing the connection without a response makes the page's fetch fail, as a
                    // broken network would.
                    if (QTcpSocket* socket = responder.socket())
                        socket->abort();
                    return;
                }
                responder.write(orderReply, "application/json", QHttpServerResponder::StatusCode::Ok);
            } else {
                responder.write(QByteArray(), "text/plain", QHttpServerResponder::StatusCode::NotFound);
            }
        });
        // The system picks the free port. It stays 0 if listening fails, which the tests check
        // before building the page.
        port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1").arg(port) + path; }

    QString page;
    QByteArray orderReply;
    int dropAnswers = 0; // the next posts whose connection closes unanswered
    QList<QByteArray> posts;
    quint16 port = 0;

private:
    // Declared last and so destroyed first: its handler uses the members above, which are still
    // alive while the server goes away.
    QHttpServer m_server;
};

// A post without its order key, and the key: the page adds it last, 32 hex digits made for its cart.
QByteArray withoutOrderKey(const QByteArray& post, QString* key = nullptr)
{
    // Anchored to the end of the body, so a key elsewhere in the post does not match. The match
    // starts at the comma and includes the closing brace, which is why the brace is put back:
    // {"slug":"kafe","order_key":"<32 digits>"} becomes {"slug":"kafe"}.
    static const QRegularExpression form(QStringLiteral(R"re(,"order_key":"([0-9a-f]{32})"\}$)re"));
    const QString text = QString::fromUtf8(post);
    const QRegularExpressionMatch match = form.match(text);
    // A post without a valid key comes back with a marker in front, so the comparison fails and
    // prints the post. The key argument stays untouched.
    if (!match.hasMatch())
        return "(no order key) " + post;
    if (key)
        *key = match.captured(1);
    return text.left(match.capturedStart()).toUtf8() + '}';
}

class QrMenuBrowser : public RestaurantFixture { };

// Each case opens the page with another address, fills the cart, sends it and checks badge, toast,
// count and post. The second product is named like an image tag with a script, to show that names
// are put on the page as text.
TEST_F(QrMenuBrowser, GuestsOrderFromThePageInARealBrowser)
{
    run([](data::Sql& sql) {
        sql.execute(QStringLiteral("INSERT INTO products (id, name, stock, price, is_stock_tracked) VALUES "
                                   "(5, 'Tost & \"XL\"', 20, 12.5, 1), (6, '<img src=x onerror=alert(1)>', 0, 9, 0)"));
    });
    setTables(QStringLiteral(R"([{"id":"3","name":"Masa 3","sort_order":0}])"));

    MenuPageHost host;
    ASSERT_GT(host.port, 0);
    restaurant::QrMenuPageInput input;
    input.title = QStringLiteral("Kafe");
    input.slug = QStringLiteral("kafe");
    // The address is written into the page, so the host must already be listening when the page is
    // built.
    input.orderUrl = host.url(QStringLiteral("/order"));
    const QVariantMap toast { { QStringLiteral("id"), qint64(5) }, { QStringLiteral("name"), QStringLiteral("Tost & \"XL\"") },
        { QStringLiteral("price"), 12.5 }, { QStringLiteral("unit_type"), QStringLiteral("Adet") } };
    const QVariantMap crafted { { QStringLiteral("id"), qint64(6) },
        { QStringLiteral("name"), QStringLiteral("<img src=x onerror=alert(1)>") }, { QStringLiteral("price"), 9.0 },
        { QStringLiteral("unit_type"), QStringLiteral("Adet") } };
    input.categoryNames = { QStringLiteral("Yiyecekler") };
    input.productsByCategory = { { QStringLiteral("Yiyecekler"), { toast, crafted } } };
    input.menuProducts = { toast, crafted };
    host.page = restaurant::buildQrMenuHtml(input, clock->now());

    DevToolsBrowser browser;
    QString why;
    ASSERT_TRUE(browser.start(why)) << why.toStdString();

    struct Case {
        const char* name;
        QString query;
        QString badge; // empty: no badge
        QByteArray reply;
        int toastPresses = 0;
        bool tamper = false;
        QString toastText;
        QByteArray expectedPost; // empty: nothing may be posted
        QString countAfter;
    };
    // The table comes from the address. With table_id=7 and no name the badge reads "Masa #7" but
    // the post carries the plain "7". A refusal keeps the cart, so the count stays 1, while
    // success empties it to 0. Without a table nothing is posted and the cart is kept. The
    // tampered case has to stay last, as its post is picked up after the loop.
    const QList<Case> cases {
        { "named table", QStringLiteral("?table_id=3&masa=Masa+3&table_token=tk3"), QStringLiteral("Masa 3"),
            R"({"success":true})", 2, false, QStringLiteral("Sipariş garson onayına gönderildi!"),
            R"({"slug":"kafe","table_id":"3","table_name":"Masa 3","items":[{"product_id":5,"product_name":"Tost & \"XL\"","quantity":2,"unit_price":12.5}],"table_token":"tk3"})",
            QStringLiteral("0") },
        { "table id only, refused", QStringLiteral("?table_id=7"), QStringLiteral("Masa #7"), R"({"success":false})", 1, false,
            QStringLiteral("Gönderilemedi"),
            R"({"slug":"kafe","table_id":"7","table_name":"7","items":[{"product_id":5,"product_name":"Tost & \"XL\"","quantity":1,"unit_price":12.5}]})",
            QStringLiteral("1") },
        { "markup in the address", QStringLiteral("?table_id=4&masa=%3Cb%3Ex%3C%2Fb%3E"), QStringLiteral("<b>x</b>"),
            R"({"success":true})", 1, false, QStringLiteral("Sipariş garson onayına gönderildi!"),
            R"({"slug":"kafe","table_id":"4","table_name":"<b>x</b>","items":[{"product_id":5,"product_name":"Tost & \"XL\"","quantity":1,"unit_price":12.5}]})",
            QStringLiteral("0") },
        { "no table", QString(), QString(), R"({"success":true})", 1, false, QStringLiteral("Masa QR kodu gerekli."), QByteArray(),
            QStringLiteral("1") },
        { "tampered price", QStringLiteral("?table_id=3&masa=Masa+3&table_token=tk3"), QStringLiteral("Masa 3"),
            R"({"success":true})", 1, true, QStringLiteral("Sipariş garson onayına gönderildi!"),
            R"({"slug":"kafe","table_id":"3","table_name":"Masa 3","items":[{"product_id":5,"product_name":"Tost & \"XL\"","quantity":1,"unit_price":0.01}],"table_token":"tk3"})",
            QStringLiteral("0") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.orderReply = c.reply;
        const qsizetype postsBefore = host.posts.size();
        const QString tab = browser.open(host.url(QStringLiteral("/menu")) + c.query);

        EXPECT_EQ(browser.evaluate(tab, QStringLiteral("document.title")).toString(), QStringLiteral("Kafe — Menü"));
        const QJsonValue badge = browser.evaluate(
            tab, QStringLiteral("(function(){var b=document.querySelector('.hero .masa-badge');return b?b.textContent:null;})()"));
        // The script gives null when there is no badge element, which is mapped to the empty
        // string that the cases use for "no badge".
        EXPECT_EQ(badge.isNull() ? QString() : badge.toString(), c.badge);
        // Texts from the address and the catalogue stay texts: no element and no script came of them.
        EXPECT_EQ(browser.evaluate(tab, QStringLiteral("document.querySelectorAll('.hero b, img').length")).toInt(), 0);
        EXPECT_EQ(browser.evaluate(tab, QStringLiteral("document.querySelectorAll('.product-name')[1].textContent")).toString(),
            QStringLiteral("<img src=x onerror=alert(1)>"));

        // Changes the price on the first button, the toast's, before it is pressed. The page takes
        // the price from there, so 0.01 is what gets posted.
        if (c.tamper)
            browser.evaluate(tab, QStringLiteral("document.querySelector('.add-btn').setAttribute('data-price', '0.01')"));
        for (int i = 0; i < c.toastPresses; ++i)
            browser.evaluate(tab, QStringLiteral("document.querySelector('.add-btn').click()"));
        EXPECT_EQ(browser.evaluate(tab, QStringLiteral("document.getElementById('cart-count').textContent")).toString(),
            QString::number(c.toastPresses));
        EXPECT_FALSE(browser.evaluate(tab, QStringLiteral("document.getElementById('cart-bar').classList.contains('hidden')")).toBool());
        browser.evaluate(tab, QStringLiteral("document.getElementById('cart-submit').click()"));

        // Sending is asynchronous, so the toast marks the end of it; the count and the post are
        // read only afterwards.
        EXPECT_TRUE(waitFor(
            [&] {
                return browser.evaluate(tab, QStringLiteral("document.getElementById('cart-toast').textContent")).toString()
                    == c.toastText;
            },
            60000));
        EXPECT_EQ(browser.evaluate(tab, QStringLiteral("document.getElementById('cart-count').textContent")).toString(),
            c.countAfter);
        if (c.expectedPost.isEmpty()) {
            EXPECT_EQ(host.posts.size(), postsBefore);
        } else {
            ASSERT_EQ(host.posts.size(), postsBefore + 1);
            EXPECT_EQ(withoutOrderKey(host.posts.last()), c.expectedPost);
            EXPECT_TRUE(waitFor([&] { return !browser.evaluate(tab, QStringLiteral("document.getElementById('cart-submit').disabled")).toBool(); }));
        }
        EXPECT_FALSE(browser.dialogOpened());
    }

    // The tampered post becomes an order at the catalogue's price once the register stores it.
    const QJsonObject tampered = QJsonDocument::fromJson(host.posts.last()).object();
    restaurant::IncomingTableOrder incoming;
    incoming.eventId = QStringLiteral("ev-tampered");
    incoming.source = QStringLiteral("qr_cloud");
    incoming.tableId = tampered.value(QStringLiteral("table_id")).toString();
    for (const QJsonValue& item : tampered.value(QStringLiteral("items")).toArray())
        incoming.items.append(item.toObject().toVariantMap());
    const restaurant::IncomingOrderResult stored = await(orders.storeIncomingTableOrder(incoming));
    ASSERT_EQ(stored.outcome, restaurant::IncomingOrderOutcome::stored) << stored.message.toStdString();
    const QList<QVariantMap> items = itemsOf(stored.orderId);
    ASSERT_EQ(items.size(), 1);
    // The stored price is the product's 12.5 and not the posted 0.01, and one piece makes the
    // total 12.5 as well.
    EXPECT_DOUBLE_EQ(items.first().value(QStringLiteral("unit_price")).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(order(stored.orderId).value(QStringLiteral("total_amount")).toDouble(), 12.5);
}

// The page names each cart it sends: the same cart sent again after a failure or a lost answer keeps
// its key, an accepted cart's successor and a changed cart get new ones.
TEST_F(QrMenuBrowser, ACartKeepsItsOrderKeyUntilItIsAcceptedOrChanged)
{
    MenuPageHost host;
    ASSERT_GT(host.port, 0);
    restaurant::QrMenuPageInput input;
    input.title = QStringLiteral("Kafe");
    input.slug = QStringLiteral("kafe");
    input.orderUrl = host.url(QStringLiteral("/order"));
    const QVariantMap tea { { QStringLiteral("id"), qint64(5) }, { QStringLiteral("name"), QStringLiteral("Çay") },
        { QStringLiteral("price"), 10.0 }, { QStringLiteral("unit_type"), QStringLiteral("Adet") } };
    input.categoryNames = { QStringLiteral("İçecekler") };
    input.productsByCategory = { { QStringLiteral("İçecekler"), { tea } } };
    input.menuProducts = { tea };
    host.page = restaurant::buildQrMenuHtml(input, clock->now());

    DevToolsBrowser browser;
    QString why;
    ASSERT_TRUE(browser.start(why)) << why.toStdString();
    // One tab serves all steps, because the cart and its key live in the page; opening it again
    // would start over.
    const QString tab = browser.open(host.url(QStringLiteral("/menu")) + QStringLiteral("?table_id=3&table_token=tk3"));

    // The steps depend on each other: each starts with the cart the previous one left, so they
    // cannot be reordered or run singly.
    struct Step {
        const char* name;
        int presses; // of the "+" button before sending
        bool answerLost;
        QByteArray reply;
        QString toast;
        int keyOf; // the earlier step whose key the post carries; -1 for a new key
    };
    const QString failed = QStringLiteral("Bakımda");
    const QString accepted = QStringLiteral("Sipariş garson onayına gönderildi!");
    // Step 0 makes a first key, and steps 1 and 2 repeat it because the cart was neither accepted
    // nor changed. Step 3 starts a new cart with a second key. Step 4 presses "+" again after a
    // refusal, so the cart differs and a third key is due: three keys over five steps.
    const QList<Step> steps {
        { "a first cart, its answer lost", 1, true, {}, QStringLiteral("Bağlantı hatası"), -1 },
        { "sent again, refused", 0, false, R"({"success":false,"message":"Bakımda"})", failed, 0 },
        { "sent again, accepted", 0, false, R"({"success":true})", accepted, 0 },
        { "the next cart, refused", 1, false, R"({"success":false,"message":"Bakımda"})", failed, -1 },
        { "that cart grown", 1, false, R"({"success":true})", accepted, -1 },
    };
    QStringList keys;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        host.orderReply = step.reply;
        host.dropAnswers = step.answerLost ? 1 : 0;
        const qsizetype postsBefore = host.posts.size();
        // Without clearing it, the toast of the step before could satisfy the wait below before
        // the new answer is in.
        browser.evaluate(tab, QStringLiteral("document.getElementById('cart-toast').textContent = ''"));
        for (int i = 0; i < step.presses; ++i)
            browser.evaluate(tab, QStringLiteral("document.querySelector('.add-btn').click()"));
        browser.evaluate(tab, QStringLiteral("document.getElementById('cart-submit').click()"));
        EXPECT_TRUE(waitFor(
            [&] { return browser.evaluate(tab, QStringLiteral("document.getElementById('cart-toast').textContent")).toString() == step.toast; },
            60000));
        // A click on a disabled button does nothing, so the next step must not begin until the
        // page has enabled it again.
        EXPECT_TRUE(waitFor([&] { return !browser.evaluate(tab, QStringLiteral("document.getElementById('cart-submit').disabled")).toBool(); }));
        // At least one new post, not exactly one, because of the possible resend described below.
        ASSERT_GT(host.posts.size(), postsBefore);
        // The browser may send a post whose connection closed once more by itself: the same body.
        QString key;
        const QByteArray body = withoutOrderKey(host.posts.last(), &key);
        ASSERT_FALSE(key.isEmpty()) << host.posts.last().toStdString();
        for (qsizetype i = postsBefore; i < host.posts.size(); ++i)
            EXPECT_EQ(host.posts[i], host.posts.last());
        // A new key must differ from all earlier ones, not just from the last.
        if (step.keyOf >= 0)
            EXPECT_EQ(key, keys.value(step.keyOf));
        else
            EXPECT_FALSE(keys.contains(key));
        // Added at every step, repeated keys included, so that the position in the list equals the
        // step number that keyOf refers to.
        keys.append(key);
        EXPECT_TRUE(body.contains(R"("table_token":"tk3")")) << body.toStdString();
    }
}

} // namespace
} // namespace tarvo::test
