/*
 * Shows one submitted table order for review, where quantities and the note can be changed before
 * it is approved or rejected. The lines are read once into m_lines; edits change only that copy,
 * and the cards and the total are redrawn from it. Approval hands the edited lines and the note to
 * the review actions, while rejection sends just the order. m_busy blocks edits, leaving by the
 * title and a second decision while one is running. A refused decision keeps the page open; other
 * outcomes close it and show their message, if there is one, on the window beneath.
 */
#include "restaurant/ui/order_review_screen.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/report_blocks.h"
#include "restaurant/order_review_actions.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/waiter_widgets.h"
#include "sales/order_line_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

// Builds all widgets first and starts reading the lines last, because loadLines and the redraws
// use the widgets made here.
TableOrderReviewScreen::TableOrderReviewScreen(OrderReviewServices services, QVariantMap user, QVariantMap order, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(services)
    , m_user(std::move(user))
    , m_order(std::move(order))
{
    setObjectName(QStringLiteral("tableOrderReviewScreen"));
    // Leaving this way finishes with false, whereas finishWith finishes with true. It does nothing
    // while a decision is running, so the outcome still finds the page.
    QVBoxLayout* column = pageUnderTitle(this, title(), [this] {
        if (!m_busy)
            finish(false);
    });

    m_content = new QStackedWidget(this);
    // Added first, so it is page 0 and stays visible until loadLines switches to page 1, the
    // scrolling list. The order of the two additions must match that index.
    m_content->addWidget(core::centredSpinner(m_content));
    QVBoxLayout* innerColumn = nullptr;
    QScrollArea* scroll = scrollingList(m_content, QStringLiteral("reviewLines"), innerColumn);
    QWidget* inner = scroll->widget();
    // An order a waiter's device already sent to the kitchen, which this register could not stock.
    const QString held = m_order.value(QStringLiteral("hold_reason")).toString().trimmed();
    // The reason is trimmed first, so a missing or blank one adds no notice.
    if (!held.isEmpty()) {
        QLabel* hold = core::makePlainLabel(QStringLiteral("Garson bu siparişi mutfağa gönderdi, ancak bu kasada stok yetmedi: ")
                + held + QStringLiteral(". Stoku düzeltip onaylayın ya da reddedin; ret garsonun cihazına bildirilir."),
            14, 600, core::colors::warningBanner, inner);
        hold->setObjectName(QStringLiteral("reviewHoldReason"));
        hold->setWordWrap(true);
        innerColumn->addWidget(hold);
    }
    m_linesHost = new QWidget(inner);
    m_linesLayout = new QVBoxLayout(m_linesHost);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(8);
    innerColumn->addWidget(m_linesHost);
    innerColumn->addWidget(core::makePlainLabel(QStringLiteral("Not"), 13, 500, core::colors::slateText, inner));
    m_note = new QPlainTextEdit(inner);
    m_note->setObjectName(QStringLiteral("reviewNote"));
    // The stored note only fills the field; what the user types is read back at approval and is
    // not kept after a rejection.
    m_note->setPlainText(m_order.value(QStringLiteral("note")).isNull() ? QString() : m_order.value(QStringLiteral("note")).toString());
    // Room for two lines; more scrolls.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 18);
    innerColumn->addWidget(m_note);
    innerColumn->addStretch(1);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("reviewPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#reviewPanel { background: white; border-top: 1px solid #E2E8F0; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 10, 16, 12);
    panelColumn->setSpacing(8);
    m_total = core::makePlainLabel(QString(), 18, 800, core::colors::headingInk, panel);
    m_total->setObjectName(QStringLiteral("reviewTotal"));
    panelColumn->addWidget(m_total);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_reject = new core::KitButton(QStringLiteral("Reddet"),
        core::KitButtonStyle::outlined(core::colors::error, core::colors::error), {}, panel);
    m_reject->setObjectName(QStringLiteral("reviewReject"));
    m_reject->setMinimumHeight(44);
    connect(m_reject, &QAbstractButton::clicked, this, [this] { rejectFromReview(); });
    buttons->addWidget(m_reject);
    // No icon, and all the width "Reddet" leaves: the caption must fit a 360-pixel phone whole.
    core::KitButtonStyle approveStyle = core::KitButtonStyle::filled(core::colors::success);
    approveStyle.textSize = 13;
    m_approve = new core::KitButton(QStringLiteral("Onayla — Kasaya Gönder"), approveStyle, {}, panel);
    m_approve->setObjectName(QStringLiteral("reviewApprove"));
    m_approve->setMinimumHeight(44);
    connect(m_approve, &QAbstractButton::clicked, this, [this] { approveFromReview(); });
    buttons->addWidget(m_approve, 1);
    panelColumn->addLayout(buttons);
    column->addWidget(panel);

    redrawPanel();
    // The task is not awaited. It runs at once up to its first wait, so everything it uses must
    // exist by this line.
    loadLines();
}

// The guarded pointers are cleared only by the base class destructors, which run after this one;
// the flag already marks the page as closed for a decision that resumes in between.
TableOrderReviewScreen::~TableOrderReviewScreen() { m_closed = true; }

QString TableOrderReviewScreen::title() const { return reviewTableName(m_order) + QStringLiteral(" — Sipariş"); }

// A failed read and an order without lines end the same way: m_lines is empty, the empty notice
// appears, and approval stops while rejection stays possible.
QCoro::Task<> TableOrderReviewScreen::loadLines()
{
    QPointer self(this);
    const qint64 orderId = core::parseIntLoose(m_order.value(QStringLiteral("id")));
    auto reading = m_services.tableOrders->listTableOrderLines({ orderId });
    const std::optional<QList<TableOrderLine>> lines = co_await reading;
    if (!self)
        co_return;
    // A failed read has been logged; the page then shows no line, which nothing can approve.
    m_lines = lines.value_or(QList<TableOrderLine>());
    m_loading = false;
    m_content->setCurrentIndex(1);
    redrawLines();
}

void TableOrderReviewScreen::redrawLines()
{
    core::clearLayout(m_linesLayout);
    if (m_lines.isEmpty()) {
        auto* empty = new core::EmptyStateView(QStringLiteral("Siparişte kalem kalmadı."), core::KitIcon::named(QStringLiteral("receipt")));
        empty->setObjectName(QStringLiteral("reviewEmpty"));
        m_linesLayout->addWidget(empty);
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        const TableOrderLine& line = m_lines.at(i);
        auto* card = new QFrame(m_linesHost);
        card->setObjectName(QStringLiteral("reviewLine"));
        card->setStyleSheet(QStringLiteral("QFrame#reviewLine { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        QLabel* label = core::makePlainLabel(sales::lineLabelWithModifiers(line.modifiersJson, line.productName), 15, 600, core::colors::darkInk, card);
        label->setObjectName(QStringLiteral("reviewLineLabel"));
        label->setWordWrap(true);
        text->addWidget(label);
        text->addWidget(core::makePlainLabel(core::formatLiraPlain(line.unitPrice), 13, 400, core::colors::slateText, card));
        row->addLayout(text, 1);
        core::KitButton* minus = quantityStepButton(QStringLiteral("−"), QStringLiteral("reviewMinus"), card);
        // The index is captured by value and is good only until the next redraw; changeQuantity
        // checks its range again.
        connect(minus, &QAbstractButton::clicked, this, [this, i] { changeQuantity(i, -1); });
        row->addWidget(minus);
        QLabel* quantity = core::makePlainLabel(QString::number(line.quantity), 16, 800, core::colors::headingInk, card);
        quantity->setObjectName(QStringLiteral("reviewQuantity"));
        quantity->setMinimumWidth(28);
        quantity->setAlignment(Qt::AlignCenter);
        row->addWidget(quantity);
        core::KitButton* plus = quantityStepButton(QStringLiteral("+"), QStringLiteral("reviewPlus"), card);
        connect(plus, &QAbstractButton::clicked, this, [this, i] { changeQuantity(i, 1); });
        row->addWidget(plus);
        m_linesLayout->addWidget(card);
    }
    redrawPanel();
}

// Both buttons follow m_busy, but the spinner follows m_approving, so a running rejection disables
// them without showing a spinner on the approve button. Missing lines do not disable approval
// here; approveFromReview tests for them itself.
void TableOrderReviewScreen::redrawPanel()
{
    m_total->setText(QStringLiteral("Toplam: ") + core::formatLiraPlain(total()));
    m_reject->setEnabled(!m_busy);
    m_approve->setEnabled(!m_busy);
    showButtonSpinner(m_approve, m_approving);
}

// A line stepped down from 1 reaches 0 and is removed, so m_lines never gets a quantity of zero or
// less from here. Nothing is saved at this point: the change lives in m_lines until approval.
void TableOrderReviewScreen::changeQuantity(int index, int delta)
{
    if (m_busy || index < 0 || index >= m_lines.size())
        return;
    const qint64 next = m_lines.at(index).quantity + delta;
    if (next <= 0)
        m_lines.removeAt(index);
    else
        m_lines[index].quantity = next;
    redrawLines();
}

// Without a message the page just closes. With one, it is shown on the parent of this page's
// window, or dropped if there is no such parent.
void TableOrderReviewScreen::finishWith(const std::optional<QString>& message, const QColor& colour)
{
    // The page goes now; its message shows on what lies under it.
    QWidget* below = window() && window() != this ? window()->parentWidget() : nullptr;
    // The widget beneath is looked up before finish(), while this page still has its window, and
    // is guarded in case closing the page takes it away too.
    QPointer<QWidget> host(below);
    finish(true);
    if (message && host)
        showPageMessage(host, *message, colour);
}

// Needs loaded, non-empty lines, because the lines passed on are what gets approved.
QCoro::Task<> TableOrderReviewScreen::approveFromReview()
{
    if (m_busy || m_loading || m_lines.isEmpty())
        co_return;
    QPointer self(this);
    // Set before the await, so a second press, a quantity step or a rejection returns early while
    // the approval is on its way.
    m_busy = true;
    m_approving = true;
    redrawPanel();
    const qint64 userId = core::parseIntLoose(m_user.value(QStringLiteral("id")));
    auto approving = m_services.actions->approveFromReview(userId, m_order, m_lines, m_note->toPlainText());
    const ReviewOutcome outcome = co_await approving;
    // The page may have gone during the wait; self is tested first, since m_closed can only be
    // read on a living object.
    if (!self || m_closed)
        co_return;
    m_busy = false;
    m_approving = false;
    redrawPanel();
    switch (outcome.kind) {
    case ReviewOutcome::Kind::decided:
        // A decision that went through may still carry a sync warning; without one the page closes
        // silently.
        finishWith(outcome.syncWarning, kPaymentOrange);
        break;
    // There is nothing left to decide here, so the page closes as after a decision, but always
    // passes on the outcome's message.
    case ReviewOutcome::Kind::noLongerAwaiting:
        finishWith(outcome.message, kPaymentOrange);
        break;
    // The page stays open with the edited lines and the note as they were, so the user can correct
    // them and press again.
    case ReviewOutcome::Kind::refused:
        showPageMessage(this, outcome.message, core::colors::error);
        break;
    }
}

// Does not look at m_loading or m_lines, so an order can be rejected before its lines arrive or
// when none are left.
QCoro::Task<> TableOrderReviewScreen::rejectFromReview()
{
    if (m_busy)
        co_return;
    QPointer self(this);
    m_busy = true;
    redrawPanel();
    auto rejecting = m_services.actions->rejectFromReview(m_order);
    const ReviewOutcome outcome = co_await rejecting;
    if (!self || m_closed)
        co_return;
    m_busy = false;
    redrawPanel();
    // Only a refusal keeps the page open. An order that is no longer awaiting a decision closes it
    // just like a completed rejection, without a message.
    if (outcome.kind == ReviewOutcome::Kind::refused)
        showPageMessage(this, outcome.message, core::colors::error);
    else
        finishWith(std::nullopt, {});
}

} // namespace tarvo::restaurant::ui
