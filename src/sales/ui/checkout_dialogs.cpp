/*
 * Runs the dialogs that a checkout opens over the sales screen and ties the payment actions to the
 * checkout controller. The sale-completed dialog keeps its state in two busy flags, an invoice
 * outcome and an error text, and refresh() derives labels and buttons from them. Its two
 * coroutines share one course: set a flag, refresh, await the work, stop if the dialog is gone,
 * clear the flag and refresh again. CheckoutDialogs forwards requests to the matching dialog
 * function and answers with an empty result once the screen has been destroyed.
 */
#include "sales/ui/checkout_dialogs.h"

#include "core/ui/dialog_wait.h"

#include "core/kit_colors.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "platform/log.h"
#include "sales/checkout_controller.h"
#include "sales/ui/multi_tender_dialog.h"
#include "sales/ui/on_account_customer_picker.h"
#include "sales/ui/sales_screen_actions.h"
#include "sales/ui/split_bill_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvo::sales::ui {

namespace {

// Word wrap lets a long message grow downwards instead of demanding more width from the dialog.
QLabel* wrappedLabel(const QString& text, const QColor& color, int pixelSize, QWidget* parent)
{
    QLabel* label = core::makePlainLabel(text, pixelSize, QFont::Normal, color, parent);
    label->setWordWrap(true);
    return label;
}

// The button captions are shared by the constructor and refresh(), which swaps in a progress text
// while work runs and afterwards restores the caption from here.
const QString kReprintText = QStringLiteral("Fiş Yazdır");
const QString kInvoiceText = QStringLiteral("e-Fatura / e-Arşiv Kes");
const QString kNoIntegratorText
    = QStringLiteral("Lütfen Ayarlar menüsünden bir E-Fatura Entegratörü seçin ve bilgilerinizi girin.");

} // namespace

// Everything below reads m_view, because the view parameter has been moved from. The labels are
// created whether or not they have text, and refresh() decides which of them show. It must run
// last, since it uses the labels and m_ok without checking them for null.
SaleCompletedDialog::SaleCompletedDialog(SaleCompletedView view, EInvoiceIssuer* issuer, QWidget* parent)
    : QDialog(parent)
    , m_view(std::move(view))
    , m_issuer(issuer)
{
    setWindowTitle(QStringLiteral("Satış Tamamlandı"));
    setObjectName(QStringLiteral("saleCompletedDialog"));
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("check_circle")), 48,
        core::colors::success, body));
    heading->addWidget(wrappedLabel(QStringLiteral("Satış Tamamlandı"), core::colors::headingInk, 20, body), 1);
    column->addLayout(heading);

    m_message = wrappedLabel(m_view.message, core::colors::darkInk, 15, body);
    m_message->setObjectName(QStringLiteral("saleMessage"));
    column->addWidget(m_message);
    m_hint = wrappedLabel(QString(), core::colors::slateText, 13, body);
    column->addWidget(m_hint);
    // The issuer is asked for its notice once, here; refresh() only looks at whether this text is
    // empty. Without an issuer the text stays empty and the notice hidden.
    m_notice = wrappedLabel(m_issuer ? m_issuer->sendingNotice() : QString(), core::colors::slateText, 12, body);
    m_notice->setObjectName(QStringLiteral("eInvoiceNotice"));
    column->addWidget(m_notice);
    m_progress = wrappedLabel(QStringLiteral("GİB onayı bekleniyor..."), core::colors::slateText, 13, body);
    column->addWidget(m_progress);
    m_result = wrappedLabel(QString(), core::colors::success, 13, body);
    column->addWidget(m_result);
    m_errorLabel = wrappedLabel(QString(), core::colors::error, 13, body);
    column->addWidget(m_errorLabel);

    // The buttons keep their whole captions: a row too narrow for all of them wraps to a second one.
    auto* buttonRow = new QWidget(body);
    buttonRow->setObjectName(QStringLiteral("saleCompletedButtons"));
    auto* buttons = new core::FlowLayout(buttonRow, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setRowAlignment(Qt::AlignRight);
    // An empty reprint function creates no button, so m_reprint stays null and refresh() has to
    // check it. The same holds for m_invoice below.
    if (m_view.reprint) {
        m_reprint = new core::KitButton(kReprintText, core::KitButtonStyle::outlined(core::colors::primaryBlue,
                                                          core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("print")), body);
        // The returned task is dropped. A QCoro task starts at once and runs on without its
        // handle, so reprint() itself has to cope with the dialog being deleted meanwhile.
        connect(m_reprint, &QAbstractButton::clicked, this, [this] { reprint(); });
        buttons->addWidget(m_reprint);
    }
    if (m_view.offerEInvoice && m_issuer) {
        m_invoice = new core::KitButton(kInvoiceText, core::KitButtonStyle::outlined(core::colors::primaryBlue,
                                                          core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("receipt")), body);
        connect(m_invoice, &QAbstractButton::clicked, this, [this] { issueInvoice(); });
        buttons->addWidget(m_invoice);
    }
    m_ok = new core::KitButton(QStringLiteral("Tamam"), core::KitButtonStyle::filled(core::colors::success), {}, body);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { accept(); });
    buttons->addWidget(m_ok);
    column->addWidget(buttonRow);

    outer->addWidget(new core::DialogSizeBox(body, 420, std::nullopt, this));
    refresh();
}

QString SaleCompletedDialog::messageText() const
{
    return m_message->text();
}

// Checks isHidden() rather than isVisible(): a label inside a dialog that is not yet on screen is
// not visible, although refresh() has already chosen to show it.
QString SaleCompletedDialog::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

QString SaleCompletedDialog::noticeText() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QString SaleCompletedDialog::resultText() const
{
    return m_result->isHidden() ? QString() : m_result->text();
}

QString SaleCompletedDialog::errorText() const
{
    return m_error;
}

// Sets the dynamic parts of the dialog from the current state, so it has to follow each change of
// m_issuing, m_printing, m_outcome or m_error. It changes none of these itself and can be called
// repeatedly.
void SaleCompletedDialog::refresh()
{
    const bool invoiced = m_outcome && m_outcome->success;
    // issueInvoice() stores an outcome only on success, so after a failed attempt the hint is
    // still offered and the user can try again.
    const bool offering = m_view.offerEInvoice && m_issuer && !m_outcome;
    m_hint->setText(offering ? eInvoiceHintText(m_view.buyer) : QString());
    m_hint->setVisible(offering);
    // Unlike the hint, the notice does not depend on the outcome and stays after the invoice has
    // been issued.
    m_notice->setVisible(m_view.offerEInvoice && m_issuer && !m_notice->text().isEmpty());
    m_progress->setVisible(m_issuing);
    if (invoiced) {
        m_result->setText(QStringLiteral("Fatura Başarıyla Kesildi: ") + m_outcome->invoiceNumber + QLatin1Char('\n')
            + m_outcome->documentKind + QStringLiteral(" — Durum: ") + m_outcome->status + QLatin1Char('\n')
            + QStringLiteral("Entegratör: ") + m_outcome->integratorName + QLatin1Char('\n') + QStringLiteral("ETTN: ")
            + m_outcome->ettn);
    }
    m_result->setVisible(invoiced);
    // Independent of the result box: a successful outcome can carry an error text too, and then
    // both are shown.
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // Either operation locks all the buttons, "Tamam" included. Together with reject() this keeps
    // the user from closing the dialog while a task is still going to report to it.
    const bool working = m_issuing || m_printing;
    if (m_reprint) {
        m_reprint->setText(m_printing ? QStringLiteral("Yazdırılıyor...") : kReprintText);
        m_reprint->setEnabled(!working);
    }
    if (m_invoice) {
        m_invoice->setText(m_issuing ? QStringLiteral("Fatura Kesiliyor...") : kInvoiceText);
        m_invoice->setEnabled(!working);
        // Once the invoice exists its button disappears, which matches the guard in issueInvoice()
        // against a second invoice for the same sale.
        m_invoice->setVisible(!invoiced);
    }
    m_ok->setEnabled(!working);
}

// Prints the receipt again through the view's function. The flags are tested here as well as in
// the buttons' enabled state, because this method is public and can be called without a click.
QCoro::Task<> SaleCompletedDialog::reprint()
{
    if (!m_view.reprint || m_printing || m_issuing)
        co_return;
    // Taken before the first suspension, while the dialog surely exists; it turns null if the
    // dialog is deleted during the wait.
    QPointer self(this);
    m_printing = true;
    refresh();
    try {
        auto printing = m_view.reprint();
        co_await printing;
    } catch (...) {
        // A failed reprint is only logged. The dialog shows no error, but the button becomes
        // usable again because the code after the catch still runs.
        platform::logCurrentException(QStringLiteral("Fiş yeniden yazdırılamadı: "));
    }
    // No member may be touched before this check, as the coroutine can resume after the dialog's
    // deletion.
    if (!self)
        co_return;
    m_printing = false;
    refresh();
}

// Issues the e-invoice for the sale and keeps the answer for refresh(). It does nothing without an
// issuer, during other work or after a success, whereas a failed attempt may be repeated.
QCoro::Task<> SaleCompletedDialog::issueInvoice()
{
    if (!m_issuer || m_printing || m_issuing || (m_outcome && m_outcome->success))
        co_return;
    QPointer self(this);
    m_issuing = true;
    // The previous attempt's error is cleared before the refresh, so it does not stand beside the
    // progress line of the new one.
    m_error.clear();
    m_outcome.reset();
    refresh();
    // The answer is collected in locals, since members are off limits until the self check after
    // the await.
    std::optional<EInvoiceOutcome> outcome;
    QString error;
    try {
        auto issuing = m_issuer->issueEInvoiceForSale(m_view.receipt, m_view.buyer);
        outcome = co_await issuing;
    } catch (const std::exception& e) {
        error = QStringLiteral("Fatura kesilemedi: ") + QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Fatura kesilemedi.");
    }
    if (!self)
        co_return;
    m_issuing = false;
    // Three endings: a success is stored together with its possible error text; a refusal leaves
    // m_outcome empty and shows its own error, or "Fatura kesilemedi." if that is empty; an
    // exception shows the text built in the catch blocks.
    if (outcome && outcome->success) {
        m_outcome = outcome;
        m_error = outcome->error;
    } else if (outcome) {
        m_error = outcome->error.isEmpty() ? QStringLiteral("Fatura kesilemedi.") : outcome->error;
    } else {
        m_error = error;
    }
    refresh();
}

// QDialog sends both Escape and the window's close request through reject(), so this one test
// covers them.
void SaleCompletedDialog::reject()
{
    if (m_issuing || m_printing)
        return;
    QDialog::reject();
}

// Finishes when the dialog is closed. The dialog keeps the issuer as a plain pointer, so the
// issuer has to live at least that long.
QCoro::Task<> showSaleCompletedDialog(QWidget* parent, SaleCompletedView view, EInvoiceIssuer* issuer)
{
    auto* dialog = new SaleCompletedDialog(std::move(view), issuer, parent);
    auto waiting = core::openDialogAndWait(dialog);
    co_await waiting;
}

CheckoutDialogs::CheckoutDialogs(QWidget* screen, OnAccountPickerServices pickerServices,
    core::PosPreferences* preferences, EInvoiceIssuer* issuer)
    : m_screen(screen)
    , m_pickerServices(std::move(pickerServices))
    , m_preferences(preferences)
    , m_issuer(issuer)
{
}

// m_screen is a QPointer and reads as null once the screen is destroyed; the task then ends
// without showing anything.
QCoro::Task<> CheckoutDialogs::showSaleCompleted(SaleCompletedView view)
{
    if (!m_screen)
        co_return;
    auto showing = showSaleCompletedDialog(m_screen, std::move(view), m_issuer);
    co_await showing;
}

QCoro::Task<> CheckoutDialogs::showUnrecordedCardCharge(QString text)
{
    if (!m_screen)
        co_return;
    auto* box = new QMessageBox(QMessageBox::Warning, kUnrecordedCardTitle, text, QMessageBox::Ok, m_screen);
    // Plain text keeps characters such as "<" in the message literal; by default the box would
    // guess whether the text is rich text.
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
    auto waiting = core::openDialogAndWait(box);
    co_await waiting;
}

QCoro::Task<std::optional<qint64>> CheckoutDialogs::pickOnAccountCustomer()
{
    if (!m_screen)
        co_return std::nullopt;
    // The ui:: qualifier is needed: inside this method the bare name finds the member itself,
    // which takes no arguments.
    auto picking = ui::pickOnAccountCustomer(m_screen, m_pickerServices);
    co_return co_await picking;
}

// Packs the caller's callbacks and the preferences into the services that the tender dialog takes,
// while the total travels separately.
QCoro::Task<std::optional<MultiTenderResult>> CheckoutDialogs::collectTenders(
    double total, ChargeCard chargeCard, std::function<QCoro::Task<>(QList<TenderPart>)> onCancelledWithParts,
    TenderHolding holding)
{
    if (!m_screen)
        co_return std::nullopt;
    MultiTenderServices services;
    services.chargeCard = std::move(chargeCard);
    services.onCancelledWithParts = std::move(onCancelledWithParts);
    services.holding = std::move(holding);
    services.preferences = m_preferences;
    auto collecting = showMultiTenderDialog(m_screen, std::move(services), total);
    co_return co_await collecting;
}

QCoro::Task<bool> CheckoutDialogs::showSplitBill(SplitBillServices services)
{
    if (!m_screen)
        co_return false;
    auto showing = showSplitBillDialog(m_screen, std::move(services), m_preferences);
    co_return co_await showing;
}

// Replaces five actions with callables that look up the controller only when they are invoked.
void bindCheckoutActions(SalesScreenActions& actions, CheckoutController& controller)
{
    // The returned lambdas copy this pointer and the method pointer, so they stay valid after this
    // function returns and hold no reference to its parameters or locals.
    QPointer<CheckoutController> target(&controller);
    // The tasks run on by themselves; each guards itself against a closed screen.
    const auto key = [target](QCoro::Task<> (CheckoutController::*payment)()) {
        return [target, payment] {
            if (target)
                (target.data()->*payment)();
        };
    };
    actions.cash = key(&CheckoutController::payCash);
    actions.card = key(&CheckoutController::payCard);
    actions.onAccount = key(&CheckoutController::payOnAccount);
    actions.multiTender = key(&CheckoutController::payMultiTender);
    actions.splitBill = key(&CheckoutController::splitBill);
}

} // namespace tarvo::sales::ui
