/*
 * Lets the lines of one table's orders be changed and paid, with the lines on the left and the
 * payment panel on the right. The controller holds the state: taps and typed text go straight to
 * it, and its changed() signal leads to redraw(), which sets the widgets from what it reports. The
 * screen also hands itself to the controller, and the coroutines at the end wrap the dialogs for
 * the register, tenders, customer and product. A change in the table order service asks for a
 * fresh read of the table, so the page can change while it is open.
 */
#include "restaurant/ui/table_checkout_screen.h"

#include "cloud/ui/data_flow_reload.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_icon.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/table_product_picker.h"
#include "sales/order_line_label.h"
#include "core/ui/kit_widgets.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// Text is shown literally, so a product or table name such as "<b>Tea</b>" is not rendered as
// markup. The parent may be null when the label is added to a layout that is already installed on
// a widget, since that layout then gives it a parent.
QLabel* plain(const QString& text, const QString& style, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QColor toneColour(CheckoutTone tone)
{
    switch (tone) {
    case CheckoutTone::success:
        return kFreeGreen;
    case CheckoutTone::warning:
        return kPaymentOrange;
    case CheckoutTone::failure:
        // Failure leaves the switch and shares the red below, which also gives the function a
        // return value after the last case.
        break;
    }
    return QColor(0xC6, 0x28, 0x28);
}

QToolButton* lineButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    // The button has an icon and no text, so the tip also serves as the name that screen readers
    // announce.
    button->setAccessibleName(tip);
    button->setIcon(core::KitIcon::named(icon).icon(20, kAccentBlue));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Builds the page in an order that matters: the controller first, since the handlers use it, then
// the widgets, and only then the changed() connection, the first redraw() and load().
TableCheckoutScreen::TableCheckoutScreen(
    RestaurantScreenServices services, QVariantMap user, TableOverview overview, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("tableCheckoutScreen"));
    // Copied out before the overview is moved into the controller, because the title bar and the
    // header still need the name.
    const QString tableName = overview.name;
    // Reads m_services and not the parameter, which was already moved from in the initialiser
    // list.
    m_controller = std::make_unique<TableCheckoutController>(
        TableCheckoutController::Services {
            .tableOrders = m_services.tableOrders,
            .payments = m_services.payments,
            .findOpenShift = m_services.findOpenShift,
            .listCustomers = m_services.listCustomers,
        },
        *this, std::move(user), std::move(overview));
    // The dialogs are optional. Without a factory m_dialogs stays empty, and the methods that need
    // it return without a choice.
    if (m_services.makeCheckoutDialogs)
        m_dialogs = m_services.makeCheckoutDialogs(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(tableName, true, this);
    connect(bar.back, &QToolButton::clicked, this, [this] { finish(false); });
    m_addAction = makeTitleAction(bar, QStringLiteral("add"), QStringLiteral("Ürün ekle"), QStringLiteral("checkoutAddAction"));
    connect(m_addAction, &QToolButton::clicked, this, [this] { m_controller->addProduct(); });
    column->addWidget(bar.bar);

    // The stack holds two pages, the spinner and the content, and redraw() picks one by
    // isLoading().
    m_body = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new core::BusySpinner(36, 3.5, kAccentBlue, m_loadingPage), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    m_body->addWidget(m_loadingPage);

    m_content = new QWidget(m_body);
    auto* split = new QHBoxLayout(m_content);
    split->setContentsMargins(16, 16, 16, 16);
    split->setSpacing(16);

    // The lines, scrolling.
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* linesPage = new QWidget(scroll);
    auto* linesColumn = new QVBoxLayout(linesPage);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(8);
    auto* header = new QFrame(linesPage);
    header->setObjectName(QStringLiteral("checkoutHeader"));
    header->setStyleSheet(QStringLiteral("#checkoutHeader { background: #E3F2FD; border-radius: 12px; }"));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->addWidget(plain(tableName, QStringLiteral("font-size: 22px; font-weight: 800; color: #1565C0;"), header));
    m_headerCount = plain({}, QStringLiteral("color: #475569; font-size: 14px;"), header, QStringLiteral("checkoutCount"));
    headerColumn->addWidget(m_headerCount);
    linesColumn->addWidget(header);
    m_addButton = new QPushButton(QStringLiteral("Ürün Ekle"), linesPage);
    m_addButton->setObjectName(QStringLiteral("checkoutAddButton"));
    m_addButton->setIcon(core::KitIcon::named(QStringLiteral("add")).icon(18, kAccentBlue));
    m_addButton->setMinimumHeight(40);
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_controller->addProduct(); });
    linesColumn->addWidget(m_addButton);
    // The cards have a layout of their own, so rebuildLines() can clear it without touching the
    // header and the add button above. The stretch after it keeps a short list at the top.
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(8);
    linesColumn->addLayout(m_lines);
    linesColumn->addStretch();
    scroll->setWidget(linesPage);
    split->addWidget(scroll, 3);

    // The payment panel.
    auto* panel = new QFrame(m_content);
    panel->setObjectName(QStringLiteral("checkoutPanel"));
    panel->setStyleSheet(QStringLiteral("#checkoutPanel { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    // The width is shared 3 to 2 between the lines and the panel, within these limits. With 1400
    // pixels to share, the panel's part would be 560; it is held at 420 and the lines get the
    // other 980.
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(420);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(10);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(plain(QStringLiteral("Toplam"), QStringLiteral("font-size: 16px; color: #263238;"), panel));
    m_total = plain({}, QStringLiteral("font-size: 22px; font-weight: 800; color: #1A2332;"), panel, QStringLiteral("checkoutTotal"));
    totalRow->addWidget(m_total, 0, Qt::AlignRight);
    panelColumn->addLayout(totalRow);
    panelColumn->addWidget(plain(QStringLiteral("Müşteri (veresiye için)"), QStringLiteral("color: #64748B;"), panel));
    m_customer = new QComboBox(panel);
    m_customer->setObjectName(QStringLiteral("checkoutCustomer"));
    // The width follows the 12 characters set below instead of the longest customer name, so a
    // long name cannot stretch the panel.
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_customer->setMinimumContentsLength(12);
    // activated() fires for the user's choice and not for setCurrentIndex(), so rebuilding the
    // list never writes back to the controller. The first entry carries no data; its invalid id
    // becomes "no customer".
    connect(m_customer, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_customer->itemData(index);
        m_controller->setCustomerId(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    panelColumn->addWidget(m_customer);
    panelColumn->addWidget(plain(QStringLiteral("Ödenen (nakit)"), QStringLiteral("color: #64748B;"), panel));
    m_received = new QLineEdit(panel);
    m_received->setObjectName(QStringLiteral("checkoutReceived"));
    m_received->setPlaceholderText(QStringLiteral("0.00"));
    m_received->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The text is passed on as typed with each edit; the change and whether the amount covers the
    // total are read back from the controller in redraw().
    connect(m_received, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller->setReceivedText(text); });
    panelColumn->addWidget(m_received);
    m_change = plain({}, {}, panel, QStringLiteral("checkoutChange"));
    m_change->setAlignment(Qt::AlignRight);
    panelColumn->addWidget(m_change);
    m_openRegister = new QPushButton(QStringLiteral("Kasayı Aç"), panel);
    m_openRegister->setObjectName(QStringLiteral("checkoutOpenRegister"));
    m_openRegister->setMinimumHeight(40);
    connect(m_openRegister, &QPushButton::clicked, this, [this] { m_controller->openRegister(); });
    panelColumn->addWidget(m_openRegister);
    auto* buttons = new QGridLayout;
    buttons->setSpacing(8);
    // The order here fixes both the place in the grid and the index used by the click handlers
    // below, so an entry cannot be moved without its handler.
    const QList<std::pair<QString, QString>> labels { { QStringLiteral("Nakit"), QStringLiteral("payCash") },
        { QStringLiteral("Kredi Kartı"), QStringLiteral("payCard") }, { QStringLiteral("Parçalı Ödeme"), QStringLiteral("paySplit") },
        { QStringLiteral("Veresiye"), QStringLiteral("payOnAccount") } };
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i].first, panel);
        button->setObjectName(labels[i].second);
        button->setMinimumHeight(48);
        button->setStyleSheet(QStringLiteral("QPushButton { background: #1565C0; color: white; border-radius: 8px; "
                                             "font-weight: 700; font-size: 15px; }"));
        // A graphics effect belongs to one widget, so each button gets its own. redraw() casts it
        // without a check and relies on every payment button having one.
        button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
        // Two buttons per row: index 2, the split payment, lands in row 1, column 0.
        buttons->addWidget(button, i / 2, i % 2);
        m_payButtons.append(button);
    }
    // The buttons stay clickable even when dimmed, so each handler asks paymentsEnabled() at the
    // moment of the tap.
    connect(m_payButtons[0], &QPushButton::clicked, this, [this] {
        if (m_controller->paymentsEnabled())
            m_controller->payCash();
    });
    connect(m_payButtons[1], &QPushButton::clicked, this, [this] {
        if (m_controller->paymentsEnabled())
            m_controller->payCard();
    });
    connect(m_payButtons[2], &QPushButton::clicked, this, [this] {
        if (m_controller->paymentsEnabled())
            m_controller->paySplit();
    });
    connect(m_payButtons[3], &QPushButton::clicked, this, [this] {
        if (m_controller->paymentsEnabled())
            m_controller->payOnAccount();
    });
    panelColumn->addLayout(buttons);
    panelColumn->addStretch();
    split->addWidget(panel, 2);
    m_body->addWidget(m_content);
    column->addWidget(m_body, 1);

    // Connected only now because redraw() touches nearly all the widgets made above.
    connect(m_controller.get(), &TableCheckoutController::changed, this, [this] { redraw(); });
    // An order that reaches the table meanwhile (a waiter's, a guest's once approved) joins the page;
    // one read follows a burst of them.
    auto* reload = new cloud::ui::DataFlowReload(this, [this] { m_controller->refreshFromTable(); });
    connect(m_services.tableOrders, &TableOrderService::changed, reload, &cloud::ui::DataFlowReload::request);
    // Drawn once by hand, so the page matches the controller's starting state before load()
    // reports anything.
    redraw();
    m_controller->load();
}

// The members, the controller among them, are destroyed before the QWidget base deletes the child
// widgets.
TableCheckoutScreen::~TableCheckoutScreen() = default;

// Can run at any time after construction and as often as needed, since it takes its values from
// the controller. The customers come before the lines because rebuildLines() also selects an entry
// in the customer box.
void TableCheckoutScreen::redraw()
{
    const TableCheckoutController& c = *m_controller;
    m_body->setCurrentWidget(c.isLoading() ? m_loadingPage : m_content);
    m_addAction->setEnabled(!c.isLoading() && !c.isBusy());
    m_addButton->setEnabled(!c.isLoading() && !c.isBusy());
    m_headerCount->setText(QStringLiteral("%1 kalem · %2 sipariş").arg(c.itemCount()).arg(c.overview().orders.size()));
    m_total->setText(core::formatLiraPlain(c.total()));
    // The change is written in both cases; the colour tells whether the received amount is enough,
    // green if it covers the total and red if not.
    const bool covered = c.receivedCoversTotal();
    m_change->setText(QStringLiteral("Para üstü: ") + core::formatLiraPlain(c.change()));
    m_change->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; color: %1;")
                                .arg(covered ? kFreeGreen.name() : QStringLiteral("#C62828")));
    // The button to open the register shows only while there is no shift id.
    m_openRegister->setVisible(!c.shiftId());
    const bool enabled = c.paymentsEnabled();
    for (QPushButton* button : m_payButtons) {
        // Dimmed rather than disabled, as the taps are ignored by the handlers.
        static_cast<QGraphicsOpacityEffect*>(button->graphicsEffect())->setOpacity(enabled ? 1.0 : 0.5);
        // isEnabled() stays true on these buttons, so this property carries their real state for
        // anything that inspects the widget.
        button->setProperty("paymentEnabled", enabled);
    }
    // The box is refilled only when the number of customers differs from the last build, which
    // spares it a reset on each redraw.
    if (m_builtCustomers != int(c.customers().size()))
        rebuildCustomers();
    rebuildLines();
}

void TableCheckoutScreen::rebuildCustomers()
{
    // Records the size this build is based on, which is what redraw() compares with next time.
    m_builtCustomers = int(m_controller->customers().size());
    m_customer->clear();
    m_customer->addItem(QStringLiteral("— Müşteri yok —"));
    for (const QVariantMap& customer : m_controller->customers())
        m_customer->addItem(customer.value(QStringLiteral("name")).toString(), customer.value(QStringLiteral("id")));
    // clear() dropped the selection, so it is restored from the controller. findData() gives -1
    // for an id that is not in the list, and max() turns that into entry 0, "no customer".
    const std::optional<qint64> chosen = m_controller->customerId();
    m_customer->setCurrentIndex(chosen ? std::max(0, m_customer->findData(*chosen)) : 0);
}

// Throws the cards away and makes them again, so no pointer to a card or its buttons may be kept
// across a redraw.
void TableCheckoutScreen::rebuildLines()
{
    core::clearLayout(m_lines);
    const std::optional<qint64> chosen = m_controller->customerId();
    // Brings the box in line when the controller's customer differs from the one shown. With
    // customer 7 chosen and the first entry showing, the missing data reads as 0, which is not 7,
    // so entry 7's row is selected. With no customer chosen the box is left as it is.
    if (chosen && m_customer->currentData().toLongLong() != *chosen)
        m_customer->setCurrentIndex(std::max(0, m_customer->findData(*chosen)));
    if (m_controller->lines().isEmpty()) {
        m_lines->addWidget(plain(QStringLiteral("Ödenecek kalem kalmadı."), QStringLiteral("color: #64748B; font-size: 15px;"),
            nullptr, QStringLiteral("checkoutNoLines")),
            0, Qt::AlignHCenter);
        return;
    }
    // While the controller is busy the line buttons are really disabled, unlike the payment
    // buttons, which are only dimmed.
    const bool busy = m_controller->isBusy();
    for (const TableOrderLine& line : m_controller->lines()) {
        auto* card = new QFrame;
        // The item id makes the name unique, and the style below uses it as its selector, so the
        // border applies to this card and not to the labels inside it.
        card->setObjectName(QStringLiteral("checkoutLine-%1").arg(line.itemId));
        card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 10px; }").arg(card->objectName()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        auto* text = new QVBoxLayout;
        QLabel* title = plain(sales::lineLabelWithModifiers(line.modifiersJson, line.productName),
            QStringLiteral("font-weight: 700; font-size: 15px; color: #1A2332; border: none;"), card, QStringLiteral("lineTitle"));
        title->setWordWrap(true);
        text->addWidget(title);
        text->addWidget(plain(QStringLiteral("%1 x %2").arg(line.quantity).arg(core::formatLiraPlain(line.unitPrice)),
            QStringLiteral("color: #64748B; border: none;"), card, QStringLiteral("lineSubtitle")));
        row->addLayout(text, 1);
        QToolButton* plus = lineButton(QStringLiteral("add"), QStringLiteral("Miktar artır"), QStringLiteral("lineIncrease"), card);
        plus->setEnabled(!busy);
        // Copied for the handlers, because `line` refers to an element of the controller's list
        // and they run long after this loop, when that list may have been replaced.
        const qint64 id = line.itemId;
        connect(plus, &QToolButton::clicked, this, [this, id] { m_controller->increaseLine(id); });
        row->addWidget(plus);
        // Worked out here from the line itself: 3 pieces at 45.50 give 136.50.
        row->addWidget(plain(core::formatLiraPlain(line.quantity * line.unitPrice), QStringLiteral("font-weight: 700; border: none;"), card,
            QStringLiteral("lineTotal")));
        // Called minus, but it carries the delete icon and calls cancelLine(); the row has no
        // button that takes off a single piece.
        QToolButton* minus = lineButton(QStringLiteral("delete"), QStringLiteral("Kalemi iptal et"), QStringLiteral("lineCancel"), card);
        minus->setEnabled(!busy);
        connect(minus, &QToolButton::clicked, this, [this, id] { m_controller->cancelLine(id); });
        row->addWidget(minus);
        m_lines->addWidget(card);
    }
}

void TableCheckoutScreen::showMessage(QString text, CheckoutTone tone) { showPageMessage(this, text, toneColour(tone)); }

// Without an opener the answer is empty, just as when the opener itself returns no value, so the
// caller sees one case for "no register".
QCoro::Task<std::optional<qint64>> TableCheckoutScreen::openRegister(qint64 userId)
{
    if (!m_services.openRegister)
        co_return std::nullopt;
    auto opening = m_services.openRegister(this, userId);
    co_return co_await opening;
}

QCoro::Task<std::optional<qint64>> TableCheckoutScreen::pickOnAccountCustomer()
{
    if (!m_dialogs)
        co_return std::nullopt;
    // The task is a local of this coroutine, so it lives in the coroutine's frame until the choice
    // has arrived.
    auto picking = m_dialogs->pickOnAccountCustomer();
    co_return co_await picking;
}

// The arguments are taken by value and the callbacks moved on, so nothing here depends on the
// caller's copies while the dialog is open. An empty result also stands for having no dialogs.
QCoro::Task<std::optional<sales::MultiTenderResult>> TableCheckoutScreen::collectTenders(double total, sales::ChargeCard chargeCard,
    std::function<QCoro::Task<>(QList<sales::TenderPart>)> onCancelledWithParts, sales::TenderHolding holding)
{
    if (!m_dialogs)
        co_return std::nullopt;
    auto collecting = m_dialogs->collectTenders(total, std::move(chargeCard), std::move(onCancelledWithParts), std::move(holding));
    co_return co_await collecting;
}

// Gives true only for the "İptal Et" button; "Vazgeç", Escape and a box that was destroyed all
// count as no.
QCoro::Task<bool> TableCheckoutScreen::confirmCancelLine(QString productName)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kalemi iptal et"),
        productName + QStringLiteral(" iptal edilsin mi?\nStok tekrar eklenecek, tutardan düşülecek."), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("cancelLineDialog"));
    // The product name is part of the text, so it must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("Vazgeç"), QMessageBox::RejectRole);
    QAbstractButton* yes = box->addButton(QStringLiteral("İptal Et"), QMessageBox::AcceptRole);
    QPointer<QMessageBox> guard(box);
    // The guard is tested first: `yes` belongs to the box, and clickedButton() may be called only
    // while the box exists.
    auto asking = core::openDialogForResult<bool>(box, [guard, yes] { return guard && guard->clickedButton() == yes; }, false);
    co_return co_await asking;
}

QCoro::Task<std::optional<PickedProduct>> TableCheckoutScreen::pickProduct()
{
    // The picker gets the whole set of services because it has reads of its own, such as the
    // category names and option groups.
    auto picking = showTableProductPicker(this, m_services);
    co_return co_await picking;
}

// Ends when the dialog's task ends, so a caller that awaits it can hold back its next step until
// then.
QCoro::Task<> TableCheckoutScreen::showUnrecordedCardCharge(QString text)
{
    if (!m_dialogs)
        co_return;
    auto telling = m_dialogs->showUnrecordedCardCharge(text);
    co_await telling;
}

} // namespace tarvo::restaurant::ui
