/*
 * Shows the recorded sales page by page, opens one sale at a time to list its lines, and takes
 * refunds for single lines. Reads and refunds are coroutines that update the cached sales, lines
 * and loading flags, then call rebuildList, which draws the list anew from that state.
 * m_generation exposes answers overtaken by a newer reload, and a QPointer tells whether the
 * dialog still exists. A refund asks for a quantity in RefundQuantityDialog, runs through
 * OrderRefundAction, then drops the sale's cached lines and reloads. Because a rebuild deletes
 * tiles and refund buttons, their clicks are handled only after their own event is over.
 */
#include "sales/ui/order_history_dialog.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "sales/order_line_label.h"
#include "sales/order_refund_action.h"

#include <QCoroFuture>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::sales::ui {

namespace {

// Links a tile to its sale: buildSaleTile stores the id under this name and eventFilter reads it
// back, so one filter serves all tiles.
const char* const kSaleIdProperty = "tarvoSaleId";

QString unitsText(double quantity) { return QString::number(qint64(std::llround(quantity))); }

// An amount as the dialog shows it: a figure that rounds to nothing is "0.00 ₺", never "-0.00 ₺".
QString moneyText(double amount)
{
    const double kurus = core::roundToKurus(amount);
    // Negative zero compares equal to 0, so the test swaps it for a plain 0.0 and the sign is
    // lost.
    return core::formatLiraPlain(kurus == 0 ? 0.0 : kurus);
}

} // namespace

// Asks how many units to give back, starting from all of them. The dialog only collects text;
// refundOrderLineFlow checks the range. That caller passes as unitPrice what one unit pays back,
// which need not be the list price.
RefundQuantityDialog::RefundQuantityDialog(
    const QString& label, qint64 saleId, double unitPrice, qint64 sold, QWidget* parent)
    : QDialog(parent)
{
    core::keepDialogOnScreen(this);
    setWindowTitle(QStringLiteral("Ürün İadesi"));
    auto* layout = new QVBoxLayout(this);
    auto* title = core::plainLabel(QStringLiteral("Ürün İadesi"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* name = core::plainLabel(label);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    layout->addWidget(core::plainLabel(
        QStringLiteral("Fiş #%1 — Birim: ").arg(saleId) + moneyText(unitPrice)));
    layout->addWidget(core::plainLabel(QStringLiteral("Kaç adet iade edilecek?")));
    m_field = new QLineEdit(QString::number(sold), this);
    // Lets only digits through, but also an empty field, 0 or a number above sold, so the text
    // still needs a range check after the dialog.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_field));
    layout->addWidget(m_field);
    auto* soldLine = core::plainLabel(QStringLiteral("Satılan adet: %1").arg(sold));
    QPalette muted = soldLine->palette();
    muted.setColor(QPalette::WindowText, core::colors::slateText);
    soldLine->setPalette(muted);
    layout->addWidget(soldLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText));
    m_confirm = new core::KitButton(QStringLiteral("İade Et"), core::KitButtonStyle::filled(core::colors::error));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
    m_field->selectAll();
    m_field->setFocus();
}

// Turns the dialog's signals into an awaitable answer: the typed text, or nothing on cancel. The
// promise is shared with the handlers, so it lives on when the dialog deletes itself on close.
QCoro::Task<std::optional<QString>> RefundQuantityDialog::ask(
    QWidget* parent, QString label, qint64 saleId, double unitPrice, qint64 sold)
{
    auto* dialog = new RefundQuantityDialog(label, saleId, unitPrice, sold, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = std::make_shared<QPromise<std::optional<QString>>>();
    answer->start();
    auto settle = [answer](std::optional<QString> text) {
        // Closing emits finished and later destroyed, so this runs twice; only the first answer
        // counts.
        if (answer->future().isFinished())
            return;
        answer->addResult(std::move(text));
        answer->finish();
    };
    connect(dialog, &QDialog::finished, dialog, [dialog, settle](int result) {
        settle(result == QDialog::Accepted ? std::optional<QString>(dialog->field()->text()) : std::nullopt);
    });
    // Covers a dialog deleted without being closed, for instance along with its parent; the
    // waiting caller would otherwise never resume. It captures only the promise, since the dialog
    // can no longer be used here.
    connect(dialog, &QObject::destroyed, [settle] { settle(std::nullopt); });
    const QFuture<std::optional<QString>> result = answer->future();
    dialog->open();
    QTimer::singleShot(0, dialog->field(), [field = QPointer<QLineEdit>(dialog->field())] {
        if (field)
            field->setFocus();
    });
    co_return co_await result;
}

// Builds the frame without reading anything; showOrderHistoryDialog starts the first read after
// opening. m_askQuantity begins as RefundQuantityDialog::ask, and refundOrderLineFlow asks through
// this member.
OrderHistoryDialog::OrderHistoryDialog(
    SaleRecordService& service, OrderRefundAction& refunds, std::function<void()> afterRefund, QWidget* parent)
    : QDialog(parent)
    , m_service(service)
    , m_refunds(refunds)
    , m_afterRefund(std::move(afterRefund))
    , m_askQuantity(&RefundQuantityDialog::ask)
{
    setWindowTitle(QStringLiteral("Sipariş Geçmişi / İade"));
    auto* layout = new QVBoxLayout(this);
    auto* title = core::plainLabel(QStringLiteral("Sipariş Geçmişi / İade"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_stack = new QStackedWidget;
    auto* loadingPage = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new core::BusySpinner(36, 3, core::colors::primaryBlue), 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    m_empty = core::plainLabel(QStringLiteral("Henüz kayıtlı satış bulunmuyor."));
    m_empty->setAlignment(Qt::AlignCenter);
    QPalette muted = m_empty->palette();
    muted.setColor(QPalette::WindowText, core::colors::greyBlueText);
    m_empty->setPalette(muted);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(loadingPage);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);
    layout->addWidget(new core::DialogSizeBox(m_stack, 620, 520), 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::slateText));
    m_reload = new core::KitButton(QStringLiteral("Yenile"), core::KitButtonStyle::text(core::colors::primaryBlue));
    actions->addWidget(m_close);
    actions->addWidget(m_reload);
    layout->addLayout(actions);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_reload, &QAbstractButton::clicked, this, [this] { reloadOrderHistory(); });
    rebuildList();
}

// Finishes when the dialog is gone, whichever way that happens: finished covers the buttons and
// Escape, destroyed covers deletion with the parent. The promise is completed once, by whichever
// comes first.
QCoro::Task<> OrderHistoryDialog::showOrderHistoryDialog(
    QWidget* parent, SaleRecordService& service, OrderRefundAction& refunds, std::function<void()> afterRefund)
{
    auto* dialog = new OrderHistoryDialog(service, refunds, std::move(afterRefund), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    auto settle = [closed] {
        if (!closed->future().isFinished())
            closed->finish();
    };
    connect(dialog, &QDialog::finished, dialog, settle);
    connect(dialog, &QObject::destroyed, settle);
    const QFuture<void> done = closed->future();
    dialog->open();
    dialog->reloadOrderHistory();
    co_await done;
}

// Starts over from the first page. m_expanded and m_lines are kept, so an opened sale stays open
// with the lines already read.
QCoro::Task<> OrderHistoryDialog::reloadOrderHistory()
{
    QPointer<OrderHistoryDialog> self(this);
    // Each reload takes a new number. If one read holds 1 and Yenile raises m_generation to 2
    // before it answers, its page is dropped and only the newest read fills the list.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // A page read that is still out will see the new generation and return without lowering this
    // flag, so it has to be lowered here or scrolling would load no further page.
    m_loadingMore = false;
    rebuildList();
    auto reading = m_service.listOrderHistory();
    OrderHistoryPage page = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    m_sales = std::move(page.rows);
    m_next = page.next;
    m_loading = false;
    rebuildList();
    // A first page that does not fill the view would give no scroll to ask for more.
    QTimer::singleShot(0, this, [this] { maybeLoadMore(); });
}

// Appends the page that m_next refers to. It notes the generation without raising it, so a reload
// in the meantime makes this answer stale, but not the other way round.
QCoro::Task<> OrderHistoryDialog::loadMoreHistory()
{
    if (m_loading || m_loadingMore || !m_next)
        co_return;
    QPointer<OrderHistoryDialog> self(this);
    const quint64 generation = m_generation;
    m_loadingMore = true;
    auto reading = m_service.listOrderHistory(m_next);
    OrderHistoryPage page = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    m_loadingMore = false;
    m_sales.append(page.rows);
    m_next = page.next;
    // The rebuild puts a new widget into the scroll area, so the position is read before it and
    // set again after.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    rebuildList();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void OrderHistoryDialog::maybeLoadMore()
{
    if (m_loading || m_loadingMore || !m_next || m_stack->currentWidget() != m_scroll)
        return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // Loads when the list does not fill the view, or within 40 of the end: with a maximum of 500,
    // from a value of 460 on.
    if (bar->maximum() == 0 || bar->value() >= bar->maximum() - 40)
        loadMoreHistory();
}

QCoro::Task<> OrderHistoryDialog::toggleOrderLines(qint64 saleId)
{
    if (m_expanded == saleId) {
        m_expanded.reset();
        rebuildList();
        co_return;
    }
    m_expanded = saleId;
    rebuildList();
    auto loading = loadOrderLines(saleId);
    co_await loading;
}

QCoro::Task<> OrderHistoryDialog::loadOrderLines(qint64 saleId)
{
    // Lines are read once per sale and kept, even an empty answer. The second test stops a
    // parallel read when a sale is closed and opened again while its lines are on the way.
    if (m_lines.contains(saleId) || m_linesLoading.contains(saleId))
        co_return;
    QPointer<OrderHistoryDialog> self(this);
    m_linesLoading.insert(saleId);
    // Lets buildLines see the id in m_linesLoading and show a spinner. The rebuild in
    // toggleOrderLines came before the insert and had neither lines nor a loading mark to go by.
    rebuildList();
    auto reading = m_service.listOrderItemsForRefund(saleId);
    QList<QVariantMap> lines = co_await reading;
    // No generation check: the answer is stored under its sale id, so a reload or another opened
    // sale in between does not misplace it.
    if (!self)
        co_return;
    m_linesLoading.remove(saleId);
    m_lines.insert(saleId, std::move(lines));
    rebuildList();
}

// line is a copy, because rebuilds during the waits delete the card and the cached list it came
// from may be replaced.
QCoro::Task<> OrderHistoryDialog::refundOrderLineFlow(QVariantMap line, qint64 saleId)
{
    const qint64 sold = core::parseIntLoose(line.value(QStringLiteral("quantity")));
    const qint64 itemId = core::readInt(line, QStringLiteral("item_id"));
    const QString label = orderLineLabel(line);
    if (sold <= 0)
        co_return;
    const double unit = refundAmountOf(line, saleId, 1);
    QPointer<OrderHistoryDialog> self(this);
    auto asking = m_askQuantity(this, label, saleId, unit, sold);
    const std::optional<QString> typed = co_await asking;
    if (!self || !typed)
        co_return;
    const double quantity = core::parseDoubleLoose(typed->trimmed());
    // With 3 sold, 1 to 3 pass, while 0 and 4 are refused here.
    if (quantity <= 0 || quantity > double(sold)) {
        showMessage(QStringLiteral("Geçersiz adet. 1 ile %1 arasında girin.").arg(sold), core::colors::warning);
        co_return;
    }
    auto refunding = m_refunds.refund(saleId, itemId, quantity, label);
    const RefundActionResult result = co_await refunding;
    if (!self)
        co_return;
    if (result.outcome == RefundOutcome::NotAllowed) {
        showMessage(QStringLiteral("İade yetkiniz yok."), core::colors::error);
        co_return;
    }
    if (result.outcome != RefundOutcome::Done) {
        showMessage(QStringLiteral("İade işlemi başarısız oldu."), core::colors::error);
        co_return;
    }
    if (m_afterRefund)
        m_afterRefund();
    // loadOrderLines returns at once for a sale it has cached, so the old entry must go or the
    // sale would keep showing the quantities from before the refund.
    m_lines.remove(saleId);
    showMessage(label + QStringLiteral(" — ") + unitsText(quantity) + QStringLiteral(" adet iade edildi."),
        core::colors::success);
    auto reloading = reloadOrderHistory();
    co_await reloading;
    // The cashier may have closed this sale or opened another while the list was loading; then its
    // lines wait for the next opening.
    if (self && m_expanded == saleId) {
        auto lines = loadOrderLines(saleId);
        co_await lines;
    }
}

// Sees the events of the tiles that buildSaleTile registered. Objects without the property give an
// invalid QVariant and pass through; a tile's mouse release is consumed.
bool OrderHistoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant saleId = watched->property(kSaleIdProperty);
        if (saleId.isValid()) {
            // The list is rebuilt by the toggle, tile included: not while the tile handles its event.
            QTimer::singleShot(0, this, [this, id = saleId.toLongLong()] { toggleOrderLines(id); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OrderHistoryDialog::rebuildList()
{
    // Cleared first because these hold raw pointers into the list that setWidget deletes below;
    // the text getters must not read old labels.
    m_titleLabels.clear();
    m_subtitleLabels.clear();
    m_lineLabels.clear();
    m_refundButtons.clear();
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_sales.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_listHost = new QWidget;
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setSpacing(0);
    for (int i = 0; i < m_sales.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(core::colors::hairline.name()));
            m_listLayout->addWidget(divider);
        }
        const OrderHistoryRow& sale = m_sales[i];
        m_listLayout->addWidget(buildSaleTile(sale));
        if (m_expanded == sale.id)
            m_listLayout->addWidget(buildLines(sale));
    }
    if (m_next)
        m_listLayout->addWidget(new core::BusySpinner(24, 2, core::colors::primaryBlue), 0, Qt::AlignCenter);
    m_listLayout->addStretch();
    m_scroll->setWidget(m_listHost); // deletes the previous list
    m_stack->setCurrentWidget(m_scroll);
}

QWidget* OrderHistoryDialog::buildSaleTile(const OrderHistoryRow& sale)
{
    const qint64 saleId = sale.id;
    const bool refunded = sale.isRefunded;
    auto* tile = new QFrame;
    tile->setProperty(kSaleIdProperty, saleId);
    tile->setCursor(Qt::PointingHandCursor);
    tile->installEventFilter(this);
    auto* row = new QHBoxLayout(tile);

    auto* badge = new QLabel(refunded ? QStringLiteral("⊘") : QStringLiteral("🧾"));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("border-radius: 18px; background: %1; color: %2;")
                             .arg(refunded ? core::colors::mutedIcon.name() : core::colors::lightBlue.name(),
                                 refunded ? QStringLiteral("white") : core::colors::primaryBlue.name()));
    row->addWidget(badge);

    auto* texts = new QVBoxLayout;
    QString customer = sale.customerName;
    if (customer.isEmpty())
        customer = QStringLiteral("Perakende");
    auto* title = core::plainLabel(QStringLiteral("Fiş #%1 — ").arg(saleId) + customer);
    QFont font = title->font();
    font.setBold(true);
    font.setStrikeOut(refunded);
    title->setFont(font);
    QString subtitle = moneyText(sale.totalAmount) + QStringLiteral(" • ") + sale.paymentType
        + QStringLiteral(" • ") + formatHistoryTime(sale.createdAt);
    if (refunded)
        subtitle += QStringLiteral(" • TAM İADE");
    auto* subtitleLabel = core::plainLabel(subtitle);
    texts->addWidget(title);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    row->addWidget(new QLabel(m_expanded == saleId ? QStringLiteral("▲") : QStringLiteral("▼")));
    m_titleLabels.append(title);
    m_subtitleLabels.append(subtitleLabel);
    return tile;
}

// Works out what returning quantity units pays. It takes the sale's total from m_sales and all its
// lines from m_lines, and leaves the final share to refundShare. A sale absent from m_sales gives
// 0.
double OrderHistoryDialog::refundAmountOf(const QVariantMap& line, qint64 saleId, qint64 quantity) const
{
    const double unit = core::parseDoubleLoose(line.value(QStringLiteral("unit_price")));
    // Written as a negated comparison so that NaN is caught along with zero and negative prices.
    if (!(unit > 0))
        return 0; // a free line pays nothing back
    const auto sale = std::find_if(m_sales.cbegin(), m_sales.cend(), [saleId](const OrderHistoryRow& row) { return row.id == saleId; });
    if (sale == m_sales.cend())
        return 0;
    // Sums the priced lines at their own unit prices: 2 × 50, 1 × 100 and a free item give 200.
    // With a sale total of 180, refundShare receives 180 and 200.
    double pricedValue = 0;
    for (const QVariantMap& shown : m_lines.value(saleId)) {
        const double price = core::parseDoubleLoose(shown.value(QStringLiteral("unit_price")));
        if (price > 0)
            pricedValue += double(core::parseIntLoose(shown.value(QStringLiteral("quantity")))) * price;
    }
    return refundShare(sale->totalAmount, pricedValue, quantity, unit);
}

// Shows a spinner while the lines are being read, then either one card per line or a text saying
// nothing is left to refund. It looks only at the caches; toggleOrderLines and refundOrderLineFlow
// start the reads.
QWidget* OrderHistoryDialog::buildLines(const OrderHistoryRow& sale)
{
    const qint64 saleId = sale.id;
    const bool refunded = sale.isRefunded;
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(48, 4, 8, 8);
    if (m_linesLoading.contains(saleId) && !m_lines.contains(saleId)) {
        layout->addWidget(new core::BusySpinner(24, 2, core::colors::primaryBlue), 0, Qt::AlignCenter);
        return box;
    }
    const QList<QVariantMap> lines = m_lines.value(saleId);
    if (lines.isEmpty()) {
        layout->addWidget(core::plainLabel(QStringLiteral("Bu fişte iade edilebilecek ürün kalmadı.")));
        return box;
    }
    for (const QVariantMap& line : lines) {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        auto* texts = new QVBoxLayout;
        auto* title = core::plainLabel(orderLineLabel(line));
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        // What a refund pays back, after the line's and the basket's discounts, not the list price.
        const qint64 quantity = core::parseIntLoose(line.value(QStringLiteral("quantity")));
        // The total is worked out for the full quantity, so it need not equal the rounded unit
        // amount times the count.
        auto* amounts = core::plainLabel(QStringLiteral("%1 adet × ").arg(quantity)
            + moneyText(refundAmountOf(line, saleId, 1)) + QStringLiteral(" = ")
            + moneyText(refundAmountOf(line, saleId, quantity)));
        texts->addWidget(title);
        texts->addWidget(amounts);
        m_lineLabels.append(amounts);
        row->addLayout(texts, 1);
        if (!refunded) {
            auto* button = new core::KitButton(QStringLiteral("İade Et"), core::KitButtonStyle::filled(core::colors::error));
            // Queued, so the flow starts after the button has finished its click; a rebuild during
            // the flow deletes the button. line is captured by value and does not depend on the
            // cached list.
            connect(
                button, &QAbstractButton::clicked, this, [this, line, saleId] { refundOrderLineFlow(line, saleId); },
                Qt::QueuedConnection);
            row->addWidget(button);
            m_refundButtons.append(button);
        }
        layout->addWidget(card);
    }
    return box;
}

void OrderHistoryDialog::showMessage(const QString& text, const QColor& color)
{
    core::showColoredSnackBar(this, text, color);
}

QStringList OrderHistoryDialog::tileTitles() const
{
    QStringList texts;
    for (const QLabel* label : m_titleLabels)
        texts.append(label->text());
    return texts;
}

QStringList OrderHistoryDialog::tileSubtitles() const
{
    QStringList texts;
    for (const QLabel* label : m_subtitleLabels)
        texts.append(label->text());
    return texts;
}

// Gives the amounts text of each line, not its name, and just for the opened sale, since no other
// sale has its lines built.
QStringList OrderHistoryDialog::lineTexts() const
{
    QStringList texts;
    for (const QLabel* label : m_lineLabels)
        texts.append(label->text());
    return texts;
}

QString OrderHistoryDialog::emptyText() const
{
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

// The buttons belong to the current list and are deleted when a later rebuild replaces it, so the
// pointers must not be kept.
QList<core::KitButton*> OrderHistoryDialog::refundButtons() const { return m_refundButtons; }

} // namespace tarvo::sales::ui
