/*
 * Takes an opening balance and turns it into a shift id through ShiftService. The button and the
 * Enter key both lead to submitOpenRegister, which parses and rounds the text, locks the form,
 * awaits the service, and then either accepts with m_shiftId set or unlocks the form for another
 * try. m_busy lets one write through at a time, and m_finished, set in done, stops a late answer
 * from acting on a dialog that has ended. showOpenRegisterDialog wraps this as a coroutine that
 * yields the id.
 */
#include "register/ui/open_register_dialog.h"

#include "core/ui/dialog_wait.h"

#include "core/amount_input.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/amount_field.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "register/shift_service.h"
#include "register/ui/register_dialog_parts.h"

#include <QCloseEvent>
#include <QCoroFuture>
#include <QPromise>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvo::cashregister::ui {

OpenRegisterDialog::OpenRegisterDialog(ShiftService& shifts, qint64 userId, QWidget* parent)
    : QDialog(parent)
    , m_shifts(shifts)
    , m_userId(userId)
{
    core::keepDialogOnScreen(this);
    setWindowTitle(QStringLiteral("Kasayı Aç"));
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);
    // The dialog takes the size hint of its layout and cannot be resized by hand, so it grows by
    // itself when an error text wraps.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(iconLabel(QStringLiteral("point_of_sale"), core::colors::primaryBlue, 64, this));
    QLabel* title = textLabel(QStringLiteral("Kasayı Aç"), 22, 700, core::colors::headingInk, this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* hint = textLabel(QStringLiteral("Vardiyaya başlamadan önce kasadaki bozuk para/devir tutarını girin."), 14,
        400, core::colors::slateText, this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // A wrapped label needs a definite width to work out its height. With the side margins of 28
    // the dialog is at least 360 + 56 = 416 pixels wide.
    hint->setFixedWidth(360);
    layout->addWidget(hint);
    layout->addSpacing(8);

    layout->addWidget(textLabel(QStringLiteral("Açılış Bakiyesi *"), 13, 600, core::colors::darkInk, this));
    auto* field = new core::AmountField(QStringLiteral("0"), this);
    m_amount = field->lineEdit();
    m_amount->setObjectName(QStringLiteral("openingBalance"));
    layout->addWidget(field);

    m_error = errorLabel(this);
    layout->addWidget(m_error);
    layout->addSpacing(6);

    auto* button = new core::KitButton(QStringLiteral("Kasayı Aç"),
        core::KitButtonStyle::filled(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("lock")), this);
    button->setObjectName(QStringLiteral("openRegisterButton"));
    button->setMinimumHeight(48);
    // The unique_ptr frees only the helper object; the button itself is a child of the dialog.
    m_openButton = std::make_unique<BusyButton>(
        button, QStringLiteral("Kasayı Aç"), QStringLiteral("Açılıyor..."));
    layout->addWidget(button);

    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(button, &QAbstractButton::clicked, this, [this] { submitOpenRegister(); });
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { submitOpenRegister(); });
}

// Defined here because the header only declares BusyButton, and unique_ptr needs the full type to
// delete it.
OpenRegisterDialog::~OpenRegisterDialog() = default;

core::KitButton* OpenRegisterDialog::openButton() const
{
    return m_openButton->button();
}

QString OpenRegisterDialog::errorText() const
{
    return m_error->text();
}

void OpenRegisterDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Typing replaces the "0" the field starts with.
    m_amount->setFocus();
    m_amount->selectAll();
}

void OpenRegisterDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void OpenRegisterDialog::done(int result)
{
    // Set before the base call, which hides the dialog and emits its signals, so code they run
    // already sees it as finished. accept() comes through here too.
    m_finished = true;
    QDialog::done(result);
}

void OpenRegisterDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Read-only rather than disabled, so the field keeps its focus and text for a retry.
    m_amount->setReadOnly(busy);
    m_openButton->setBusy(busy);
}

QCoro::Task<> OpenRegisterDialog::submitOpenRegister()
{
    if (m_busy || m_finished)
        co_return;
    // The field takes what is typed ("12,345" too); the opening balance is money, to the kuruş.
    std::optional<double> amount = core::parseAmountInput(m_amount->text());
    if (amount)
        amount = core::roundToKurus(*amount);
    // Zero passes. The sign is tested on the rounded amount, the same value that is written.
    if (!amount || *amount < 0) {
        showError(m_error, core::amountRefusalOr(m_amount->text(), QStringLiteral("Geçerli bir tutar girin.")));
        co_return;
    }
    // Must come before the co_await: the event loop runs during the wait and could deliver another
    // click.
    setBusy(true);
    showError(m_error, QString());

    QPointer<OpenRegisterDialog> self(this);
    QCoro::Task<qint64> opening = m_shifts.openShift(m_userId, *amount);
    const qint64 id = co_await opening;
    // self is tested first, because m_finished cannot be read once the dialog is deleted.
    if (!self || m_finished)
        co_return;
    if (id < 0) {
        setBusy(false);
        showError(m_error, QStringLiteral("Kasa açılamadı, tekrar deneyin."));
        co_return;
    }
    // Stored before accept(), since ending the dialog is what makes its result get read.
    m_shiftId = id;
    accept();
}

// shifts is held by reference in the dialog, so the service must outlive the whole wait.
QCoro::Task<std::optional<qint64>> showOpenRegisterDialog(QWidget* parent, ShiftService& shifts, qint64 userId)
{
    auto* dialog = new OpenRegisterDialog(shifts, userId, parent);
    auto waiting = core::openDialogForResult<std::optional<qint64>>(dialog, [dialog] { return dialog->shiftId(); });
    co_return co_await waiting;
}

} // namespace tarvo::cashregister::ui
