/*
 * Collects one amount due through a modal dialog as a run of cash and card tenders, and hands the
 * list back once they cover it. A tender button checks the typed amount, may wait for a disk write
 * or the terminal, then adds a part to the ledger, redraws and tests for cover. The ledger and the
 * caller's operations live in a shared session, not in the dialog, because the waiting coroutines
 * can outlast the window. Each such coroutine therefore keeps its own hold on the session and
 * checks that the dialog still exists before touching any member. Parts left without a sale are
 * booked once, guarded by the session's ended flag.
 */
#include "sales/ui/multi_tender_dialog.h"

#include "core/ui/dialog_wait.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/touch_keyboard.h"
#include "platform/log.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace tarvo::sales::ui {

// What outlives the dialog: the tenders and the caller's operations. A card approval that arrives
// after the dialog went away still lands here and is booked.
struct TenderSession {
    MultiTenderServices services;
    TenderLedger ledger;
    bool ended = false; // closed with the tenders, or the cancel handler took them
    // Also set while a cash part is being written or released, not only during a card charge. The
    // destructor reads it to learn whether a coroutine is still due to change the ledger.
    bool chargeRunning = false;
    bool abandoned = false; // the dialog went away during a charge
};

namespace {

// In pixels: a dialog 620 wide puts the two panels side by side, one 619 wide stacks them.
constexpr int kSideBySideWidth = 620;
const QColor kBandFill { 0x1E, 0x29, 0x3B };
const QColor kCardBlue = core::colors::primaryBlue;
const QColor kCashGreen = core::colors::success;

// Works on a copy of the label's palette and changes one role, so the other colours stay as they
// were. refresh() can call it repeatedly on the same label.
void setInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFrame* verticalRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::VLine);
    rule->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 60);"));
    return rule;
}

// Takes the session by value: the coroutine's own copy keeps the ledger and the handler alive
// after the dialog is destroyed. The callers do not await it, so it handles failures of the
// handler itself.
QCoro::Task<> bookAbandonedParts(std::shared_ptr<TenderSession> session)
{
    // With nothing taken there is nothing to book, and an ended session has already given its
    // parts to somebody else.
    if (session->ended || session->ledger.parts().isEmpty())
        co_return;
    // Set before the first suspension, so a second call made while the booking is still running
    // returns at once instead of booking the same parts twice.
    session->ended = true;
    if (!session->services.onCancelledWithParts) {
        // Nobody books it: at least the log keeps the money taken.
        platform::logFailure(QStringLiteral("Parçalı ödeme satış kaydı olmadan kapandı: "),
            QStringLiteral("nakit %1, kart %2")
                .arg(QString::number(sumPaymentPartsByMethod(session->ledger.parts(), kCashTender), 'f', 2),
                    QString::number(sumPaymentPartsByMethod(session->ledger.parts(), kCardTender), 'f', 2)));
        co_return;
    }
    try {
        auto booking = session->services.onCancelledWithParts(session->ledger.parts());
        co_await booking;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Yarım kalan parçalı ödeme kaydedilirken hata oluştu: "));
    }
}

// The yes/no question before the taken tenders are abandoned.
class TenderCancelDialog : public QDialog {
public:
    // Only the red button accepts. The back button rejects, and so do Escape and the window's
    // close button through QDialog, so leaving the question in any other way keeps the tenders.
    TenderCancelDialog(const QString& text, QWidget* parent)
        : QDialog(parent)
    {
        core::keepDialogOnScreen(this);
        setWindowTitle(QStringLiteral("İşlemi İptal Et"));
        setModal(true);
        auto* column = core::makeColumn(this, 14);
        column->setContentsMargins(24, 20, 24, 16);
        column->addWidget(
            core::makePlainLabel(QStringLiteral("İşlemi İptal Et"), 20, 700, core::colors::headingInk, this));
        QLabel* body = core::makePlainLabel(text, 14, 400, core::colors::darkInk, this);
        body->setObjectName(QStringLiteral("tenderCancelText"));
        body->setWordWrap(true);
        // A word-wrapped label can shrink to a narrow column; this floor keeps the question to a
        // few wide lines.
        body->setMinimumWidth(360);
        column->addWidget(body);
        auto* buttons = core::makeRow(8);
        buttons->addStretch(1);
        auto* back = new core::KitButton(
            QStringLiteral("Geri Dön"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
        back->setObjectName(QStringLiteral("tenderCancelBack"));
        auto* yes = new core::KitButton(
            QStringLiteral("Evet, İptal Et"), core::KitButtonStyle::filled(core::colors::error), {}, this);
        yes->setObjectName(QStringLiteral("tenderCancelConfirm"));
        buttons->addWidget(back);
        buttons->addWidget(yes);
        column->addLayout(buttons);
        connect(back, &QAbstractButton::clicked, this, &QDialog::reject);
        connect(yes, &QAbstractButton::clicked, this, &QDialog::accept);
    }
};

} // namespace

// The text is taken by value because a coroutine copies such parameters into its frame, where they
// stay valid however long the question is open.
QCoro::Task<bool> confirmTenderCancel(QWidget* parent, QString text)
{
    auto waiting = core::openDialogAndWait(new TenderCancelDialog(text, parent));
    co_return co_await waiting;
}

// The order matters: the panels and the overlay are built first because refresh() and
// resizeEvent() use their widgets without null checks. The amount is filled before the first
// refresh, and the keypad is fitted last, when the body's size hint counts everything in it.
MultiTenderDialog::MultiTenderDialog(MultiTenderServices services, double total, QWidget* parent)
    : QDialog(parent)
    , m_session(std::make_shared<TenderSession>(TenderSession { std::move(services), TenderLedger(total) }))
{
    setObjectName(QStringLiteral("multiTenderDialog"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* content = new QWidget(this);
    auto* column = core::makeColumn(content, 0);
    column->addWidget(buildTotalsBand());

    m_errorRow = new QWidget(content);
    auto* errorLayout = core::makeRow(m_errorRow, 8);
    errorLayout->setContentsMargins(20, 10, 20, 0);
    errorLayout->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("error_outline")), 20,
        core::colors::error, m_errorRow));
    m_errorLabel = core::makePlainLabel(QString(), 14, 600, core::colors::error, m_errorRow);
    m_errorLabel->setObjectName(QStringLiteral("tenderError"));
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel, 1);
    // The line keeps its place while there is no error, so the amount field under it never moves.
    m_errorLabel->setMinimumHeight(m_errorLabel->fontMetrics().height());
    QSizePolicy keep = m_errorRow->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_errorRow->setSizePolicy(keep);
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    auto* work = new QWidget(content);
    // A plain QBoxLayout rather than a row, since resizeEvent() switches its direction between
    // side by side and stacked.
    m_workArea = new QBoxLayout(QBoxLayout::LeftToRight, work);
    m_workArea->setContentsMargins(20, 16, 20, 8);
    m_workArea->setSpacing(16);
    // The stretch factors 3 here and 2 for the payments share the width: of 500 pixels to hand
    // out, about 300 go to the entry panel and 200 to the list, as far as minimum widths allow.
    m_workArea->addWidget(buildEntryPanel(), 3);
    auto* divider = new QFrame(work);
    // resizeEvent() looks the line up by this name to turn it with the layout, so the two strings
    // must match.
    divider->setObjectName(QStringLiteral("tenderDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(core::colors::hairline.name()));
    m_workArea->addWidget(divider);
    m_workArea->addWidget(buildPaymentsPanel(), 2);
    column->addWidget(work, 1);

    // The action row stays under the body, visible while a tall body scrolls.
    auto* actions = core::makeRow(8);
    actions->setContentsMargins(20, 0, 20, 16);
    actions->addStretch(1);
    m_cancelButton = new core::KitButton(
        QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_cancelButton->setObjectName(QStringLiteral("tenderCancelButton"));
    m_cancelButton->setMinimumWidth(110);
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { cancelPaymentDialog(); });
    actions->addWidget(m_cancelButton);

    m_content = content;
    // As high as the body, down to the room the screen leaves.
    auto* box = new core::DialogSizeBox(content, 820, std::nullopt, this);
    m_box = box;
    auto* outer = core::makeColumn(this, 0);
    outer->addWidget(box);
    outer->addLayout(actions);
    // The dialog always takes the layout's size hint and cannot be resized by hand. When the box
    // changes its size, as after the keypad is folded, the window follows.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    buildOverlay();
    m_amount->setText(m_session->ledger.remainingText());
    refresh();
    fitKeypad();
}

// While an operation is running its outcome is unknown, so booking is left to the coroutine that
// waits for it. Say 100 in cash is taken and a 50 card charge is running: only the abandoned flag
// is set here, and an approval later adds the 50 and books both parts together. Booking at once
// would end the session with the 100 alone. With nothing running, the parts are booked from here.
MultiTenderDialog::~MultiTenderDialog()
{
    if (m_session->ended)
        return;
    // Gone without an end (its screen closed): the money taken must still reach the books.
    if (m_session->chargeRunning)
        m_session->abandoned = true;
    else
        bookAbandonedParts(m_session);
}

const TenderLedger& MultiTenderDialog::ledger() const
{
    return m_session->ledger;
}

QString MultiTenderDialog::errorText() const
{
    return m_error;
}

// Builds the three figures with empty values; refresh() writes the amounts, so it has to run
// before the dialog is shown.
QWidget* MultiTenderDialog::buildTotalsBand()
{
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("tenderTotalsBand"));
    // Without this flag a plain frame does not paint the Window colour set in its palette below.
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, kBandFill);
    band->setPalette(palette);
    auto* row = core::makeRow(band, 16);
    row->setContentsMargins(24, 16, 24, 16);
    // Builds one caption and value cell and returns the value label for the caller to keep. It
    // captures locals by reference, so it may only be used inside this function.
    auto figure = [&](const QString& caption, const QString& name, const QColor& color) {
        auto* cell = new QWidget(band);
        auto* cellColumn = core::makeColumn(cell, 4);
        QLabel* captionLabel = core::makePlainLabel(caption, 13, 500, QColor(0xCF, 0xD8, 0xDC), cell);
        captionLabel->setAlignment(Qt::AlignHCenter);
        cellColumn->addWidget(captionLabel);
        QLabel* value = core::makePlainLabel(QString(), 28, 700, color, cell);
        value->setObjectName(name);
        value->setAlignment(Qt::AlignHCenter);
        cellColumn->addWidget(value);
        row->addWidget(cell, 1);
        return value;
    };
    m_totalValue = figure(QStringLiteral("Genel Toplam"), QStringLiteral("tenderTotal"), Qt::white);
    row->addWidget(verticalRule(band));
    m_receivedValue = figure(QStringLiteral("Alınan Ödeme"), QStringLiteral("tenderReceived"), QColor(0x66, 0xBB, 0x6A));
    row->addWidget(verticalRule(band));
    m_remainingValue = figure(QStringLiteral("Kalan Tutar"), QStringLiteral("tenderRemaining"), Qt::white);
    return band;
}

QWidget* MultiTenderDialog::buildEntryPanel()
{
    auto* panel = new QWidget(this);
    auto* column = core::makeColumn(panel, 12);
    column->addWidget(
        core::makePlainLabel(QStringLiteral("Tahsil Edilecek Tutar"), 14, 600, core::colors::darkInk, panel));

    auto* field = new QFrame(panel);
    field->setObjectName(QStringLiteral("tenderAmountField"));
    field->setStyleSheet(QStringLiteral("#tenderAmountField { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(core::colors::fieldFill.name(), core::colors::hairline.name()));
    auto* fieldRow = core::makeRow(field, 8);
    fieldRow->setContentsMargins(14, 8, 14, 8);
    fieldRow->addWidget(core::makePlainLabel(QStringLiteral("₺"), 26, 700, core::colors::slateText, field));
    // Filled with the remaining amount at the start and after each change of the parts, so
    // settling the rest in one tender needs no typing. The text is read and checked only when a
    // tender button is pressed.
    m_amount = new QLineEdit(field);
    m_amount->setObjectName(QStringLiteral("tenderAmount"));
    m_amount->setFrame(false);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only a hint to input methods about which keys to offer; it rejects nothing. checkTender()
    // decides whether the text is a usable amount.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setStyleSheet(QStringLiteral("background: transparent;"));
    QFont amountFont = m_amount->font();
    amountFont.setPixelSize(30);
    amountFont.setBold(true);
    m_amount->setFont(amountFont);
    fieldRow->addWidget(m_amount, 1);
    column->addWidget(field);

    // Without preferences m_keypad stays null, and fitKeypad() then returns at once.
    if (m_session->services.preferences) {
        core::TouchKeyboard::Fields keys;
        keys.field = m_amount;
        keys.mode = core::TouchKeyboardMode::numeric;
        keys.title = QStringLiteral("Tutar Klavyesi");
        m_keypad = new core::TouchKeyboard(*m_session->services.preferences, keys, panel);
        column->addWidget(m_keypad);
    }

    auto* buttons = core::makeRow(12);
    const auto tenderButton = [&](const QString& text, const QColor& fill, const QString& icon, const QString& name) {
        core::KitButtonStyle style = core::KitButtonStyle::filled(fill);
        style.minHeight = 64;
        style.textSize = 16;
        style.iconSize = 24;
        auto* button = new core::KitButton(text, style, core::KitIcon::named(icon), panel);
        button->setObjectName(name);
        // Never narrower than the caption: the payments column beside gives way instead.
        button->setMinimumWidth(button->sizeHint().width());
        return button;
    };
    m_cashButton = tenderButton(
        QStringLiteral("Nakit Tahsil Et"), kCashGreen, QStringLiteral("payments"), QStringLiteral("tenderCashButton"));
    // The returned task is dropped on purpose of the signal's shape: a QCoro coroutine starts
    // running when called and carries on after its Task object is gone.
    connect(m_cashButton, &QAbstractButton::clicked, this, [this] { takeCashTender(); });
    m_cardButton = tenderButton(QStringLiteral("Fiziksel POS'tan Çek"), kCardBlue, QStringLiteral("credit_card"),
        QStringLiteral("tenderCardButton"));
    connect(m_cardButton, &QAbstractButton::clicked, this, [this] { takeCardTender(); });
    // Both buttons get the larger of the two caption widths, so they stay equal: minimums of 210
    // and 260 become 260 for both. It can only be worked out once both exist.
    const int widest = std::max(m_cashButton->minimumWidth(), m_cardButton->minimumWidth());
    for (core::KitButton* button : { m_cashButton, m_cardButton })
        button->setMinimumWidth(widest);
    buttons->addWidget(m_cashButton, 1);
    buttons->addWidget(m_cardButton, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    return panel;
}

QWidget* MultiTenderDialog::buildPaymentsPanel()
{
    auto* panel = new QWidget(this);
    auto* column = core::makeColumn(panel, 10);
    column->addWidget(
        core::makePlainLabel(QStringLiteral("Alınan Ödemeler"), 16, 700, core::colors::headingInk, panel));
    m_emptyPayments
        = core::makePlainLabel(QStringLiteral("Henüz tahsilat yok."), 14, 400, core::colors::greyBlueText, panel);
    m_emptyPayments->setObjectName(QStringLiteral("tenderNoPayments"));
    column->addWidget(m_emptyPayments);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    m_partRows = core::makeColumn(rows, 8);
    // This stretch has to stay the last item: it pushes the rows to the top, and rebuildPartRows()
    // inserts each row just before it.
    m_partRows->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    return panel;
}

// The overlay is a child of the dialog but sits in no layout; resizeEvent() stretches it over the
// whole window. While shown it takes the mouse clicks meant for the controls beneath, and the
// state checks in the handlers cover calls that come another way.
void MultiTenderDialog::buildOverlay()
{
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("tenderTerminalOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#tenderTerminalOverlay { background: rgba(0, 0, 0, 140); }"));
    auto* column = core::makeColumn(m_overlay, 20);
    column->addStretch(1);
    column->addWidget(new core::BusySpinner(64, 5, Qt::white, m_overlay), 0, Qt::AlignHCenter);
    QLabel* text = core::makePlainLabel(
        QStringLiteral("POS Cihazından Müşteri İşlemi Bekleniyor..."), 20, 700, Qt::white, m_overlay);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    m_overlay->hide();
}

void MultiTenderDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_overlay->setGeometry(rect());
    m_workArea->setDirection(width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (auto* divider = findChild<QFrame*>(QStringLiteral("tenderDivider")))
        divider->setFrameShape(width() >= kSideBySideWidth ? QFrame::VLine : QFrame::HLine);
    // Folding or opening the keypad can change the dialog's size and bring control back here. That
    // ends by itself, because fitKeypad() does nothing further when the keypad's state stays the
    // same.
    fitKeypad();
}

// Decides only until the keypad reports expandedByUser(); from then on the cashier's choice
// stands, even if the body has to scroll.
void MultiTenderDialog::fitKeypad()
{
    // A screen too low for the body with its keypad open (1366 x 768, say) gets the keypad closed, so
    // the tender buttons under it show without scrolling; its header opens it.
    if (!m_keypad || !m_box || m_keypad->expandedByUser())
        return;
    // Height of the body as if the keypad were open, whatever its state now. With keys 250 high,
    // an open body of 700 gives 700 + 0 and a closed one of 450 gives 450 + 250. Both give the
    // same answer, so the keypad does not flip back and forth between calls.
    const int open = m_content->sizeHint().height() + (m_keypad->isExpanded() ? 0 : m_keypad->keysHeight());
    const int room = m_box->roomOnScreen();
    const bool wasExpanded = m_keypad->isExpanded();
    // A negative room sets no limit here, so the keypad opens.
    m_keypad->setExpanded(room < 0 || open <= room);
    if (m_keypad->isExpanded() == wasExpanded)
        return;
    // The layouts between the keypad and the box learn of it only through posted requests (none
    // before the first show): they are told now, so the box fits the body as it is at once.
    for (QWidget* widget = m_keypad; widget && widget != m_box; widget = widget->parentWidget()) {
        if (QLayout* layout = widget->layout())
            layout->invalidate();
        widget->updateGeometry();
    }
    m_box->refit();
}

// Checks the amount, has it written to disk if the caller supplied a way to do so, and only then
// adds the part. Without hold the part is added in the same call, with no suspension.
QCoro::Task<> MultiTenderDialog::takeCashTender()
{
    if (m_waiting || m_cancelling || m_finished)
        co_return;
    const TenderLedger::Check check = m_session->ledger.checkTender(m_amount->text());
    if (!check.amount) {
        setError(check.error);
        co_return;
    }
    TenderPart part = TenderPart::cash(*check.amount);
    // A null hold means tenders are not kept on disk: the part then carries no heldId, and
    // removing it later skips the release step too.
    if (m_session->services.holding.hold) {
        // The cash counts as taken once it is on disk: a crash from here on still finds it.
        QPointer<MultiTenderDialog> self(this);
        // Taken before the wait, since m_session cannot be reached once the dialog is gone.
        std::shared_ptr<TenderSession> session = m_session;
        // Set directly rather than through setWaiting(), which would also show the terminal
        // overlay; the refresh that follows disables the buttons.
        m_waiting = true;
        refresh();
        // Tells the destructor to leave the booking to this coroutine, which alone will know
        // whether the part was written.
        session->chargeRunning = true;
        try {
            auto holding = session->services.holding.hold(part);
            part.heldId = co_await holding;
        } catch (...) {
            // heldId stays empty after an exception, so a failed write and a write that returns no
            // id take the same path below.
            platform::logCurrentException(QStringLiteral("Ödeme kaydedilemedi: "));
        }
        session->chargeRunning = false;
        if (!self) {
            // A part that was written counts as taken even with the dialog gone, and it must be in
            // the ledger before the abandoned parts are booked. One that was not written is left
            // out.
            if (part.heldId)
                session->ledger.add(part);
            if (session->abandoned)
                bookAbandonedParts(session);
            co_return;
        }
        // The buttons come back with the refresh in setError() or addPaymentPart(), whichever
        // follows.
        m_waiting = false;
        if (!part.heldId) {
            setError(kTenderNotHeldText);
            core::showColoredSnackBar(this, kTenderNotHeldText, core::colors::error, core::kLongSnackBarMs);
            co_return;
        }
    }
    addPaymentPart(std::move(part));
}

// Runs one charge on the terminal. Every failure, whether a decline or an exception, becomes a
// text in failure and leaves the ledger as it was; an approval becomes a card part even if the
// dialog has gone meanwhile.
QCoro::Task<> MultiTenderDialog::takeCardTender()
{
    if (m_waiting || m_cancelling || m_finished)
        co_return;
    const TenderLedger::Check check = m_session->ledger.checkTender(m_amount->text());
    if (!check.amount) {
        setError(check.error);
        co_return;
    }
    const double amount = *check.amount;
    QPointer<MultiTenderDialog> self(this);
    std::shared_ptr<TenderSession> session = m_session;
    // Cleared before setWaiting(), whose refresh then takes the old message off the screen for the
    // length of the charge.
    m_error.clear();
    setWaiting(true);
    session->chargeRunning = true;

    CardChargeOutcome outcome;
    QString failure;
    try {
        auto charging = session->services.chargeCard(amount);
        outcome = co_await charging;
        // This one reason is a complete message in itself and is shown as it is. Any other is put
        // in brackets on a second line under the general text, so a reason "Limit" ends the
        // message with "(Limit)"; an empty reason leaves the general text alone.
        if (!outcome.approved && outcome.declineReason == kTenderNotHeldText)
            failure = kTenderNotHeldText;
        else if (!outcome.approved)
            failure = outcome.declineReason.isEmpty() ? kCardChargeFailed
                                                      : kCardChargeFailed + QStringLiteral("\n(") + outcome.declineReason + QLatin1Char(')');
    } catch (const std::exception& error) {
        // An exception never counts as an approval.
        outcome.approved = false;
        failure = kCardChargeFailed + QStringLiteral(" (") + QString::fromUtf8(error.what()) + QLatin1Char(')');
    } catch (...) {
        outcome.approved = false;
        failure = kCardChargeFailed + QStringLiteral(" (bilinmeyen hata)");
    }
    // Cleared as soon as the outcome is known. If the dialog is destroyed after this point, its
    // destructor does the booking itself.
    session->chargeRunning = false;
    // Built from locals only, because both paths below may need it and one of them has no dialog
    // left. On a decline it is simply dropped.
    TenderPart part = TenderPart::card(amount, outcome.reference, outcome.authCode, outcome.viaTerminal);
    part.heldId = outcome.heldId;

    if (!self) {
        // The dialog went away while the terminal was busy: an approval is money taken all the same.
        if (outcome.approved)
            session->ledger.add(part);
        // Done after a decline as well: parts taken before this charge are still in the ledger and
        // would otherwise go unbooked.
        if (session->abandoned)
            bookAbandonedParts(session);
        co_return;
    }
    // Takes the overlay away first, so that the error or the new part is seen on a usable dialog.
    setWaiting(false);
    if (!outcome.approved) {
        setError(failure);
        core::showColoredSnackBar(this, failure, core::colors::error, core::kLongSnackBarMs);
        co_return;
    }
    addPaymentPart(part);
}

// The shared end of both tender paths. The ledger changes first because everything after it is
// derived from it: with a total of 100 and a new part of 40, the field is refilled with the 60
// still due. At full cover the last call starts the closing.
void MultiTenderDialog::addPaymentPart(TenderPart part)
{
    m_session->ledger.add(std::move(part));
    m_error.clear();
    m_amount->setText(m_session->ledger.remainingText());
    refresh();
    finishWhenCovered();
}

void MultiTenderDialog::finishWhenCovered()
{
    if (!m_session->ledger.isCovered() || m_finished)
        return;
    // Set now although the dialog closes later: a tender, a removal or a cancel arriving in
    // between finds the flag and returns.
    m_finished = true;
    // The ledger is taken as the end is reached, so no later change can slip into the result. Until
    // the close runs the session is not ended: a dialog destroyed first still books the parts.
    MultiTenderResult result { m_session->ledger.parts() };
    // The zero timer lets the running handler return before the dialog closes. With this as its
    // context the call is dropped if the dialog is destroyed first, and the destructor then still
    // sees a session that has not ended.
    QTimer::singleShot(0, this, [this, result] { finish(result); });
}

// Takes back one cash part. A part with a heldId is first released on disk, and the ledger changes
// only if that succeeds; without an id or a release operation it is removed straight away.
QCoro::Task<> MultiTenderDialog::removePaymentPart(qsizetype index)
{
    if (m_waiting || m_cancelling || m_finished)
        co_return;
    const QList<TenderPart>& parts = m_session->ledger.parts();
    // Card parts are refused here as well as having no button, since this method is public. An
    // index outside the list is ignored.
    if (index < 0 || index >= parts.size() || parts[index].isCard())
        co_return;
    // Copied out of the list, because the id is needed after the wait, when the reference may no
    // longer show the same part.
    const std::optional<qint64> heldId = parts[index].heldId;
    if (heldId && m_session->services.holding.release) {
        // Given back to the customer: out of the tenders in progress first, or it would be booked.
        QPointer<MultiTenderDialog> self(this);
        std::shared_ptr<TenderSession> session = m_session;
        m_waiting = true;
        refresh();
        bool released = false;
        // As with a charge, a dialog destroyed now leaves the booking to this coroutine: whether
        // this part still belongs among the booked ones depends on the release.
        session->chargeRunning = true;
        try {
            auto releasing = session->services.holding.release(*heldId);
            released = co_await releasing;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Ödeme kaydı geri alınamadı: "));
        }
        session->chargeRunning = false;
        // The part is found again by its row: the list may have changed meanwhile.
        const QList<TenderPart>& now = session->ledger.parts();
        // Stays -1 when no part carries the id any more.
        index = -1;
        for (qsizetype i = 0; i < now.size(); ++i)
            if (now[i].heldId == heldId)
                index = i;
        if (!self) {
            // Given back all the same: it must not be booked with the abandoned parts.
            if (released)
                session->ledger.removeCashPart(index);
            if (session->abandoned)
                bookAbandonedParts(session);
            co_return;
        }
        // A failed or throwing release leaves the part in the list; the cashier sees the error and
        // can try again.
        m_waiting = false;
        if (!released) {
            setError(QStringLiteral("Ödeme kaldırılamadı, tekrar deneyin."));
            co_return;
        }
    }
    if (!m_session->ledger.removeCashPart(index))
        co_return;
    // The amount given back is due again: for a total of 100 with a single 40 part removed, the
    // field returns to 100.
    m_amount->setText(m_session->ledger.remainingText());
    refresh();
}

// Closes at once when nothing was taken. Otherwise it asks, lets the caller book the parts, and
// closes only when that has worked. m_confirming stops a second Escape or click from opening the
// question twice.
QCoro::Task<> MultiTenderDialog::cancelPaymentDialog()
{
    if (m_waiting || m_cancelling || m_confirming || m_finished)
        co_return;
    if (m_session->ledger.parts().isEmpty()) {
        finish(std::nullopt);
        co_return;
    }
    QPointer<MultiTenderDialog> self(this);
    std::shared_ptr<TenderSession> session = m_session;
    m_confirming = true;
    auto asking = confirmTenderCancel(this, session->ledger.cancelConfirmationText());
    const bool yes = co_await asking;
    // Nothing is left to do here: the destructor has already dealt with the parts, as the session
    // had not ended and no charge was running.
    if (!self)
        co_return;
    m_confirming = false;
    if (!yes)
        co_return;

    if (session->services.onCancelledWithParts) {
        setCancelling(true);
        // Set before the wait, so a dialog destroyed during the booking does not book the same
        // parts again from its destructor.
        session->ended = true; // the handler owns the parts now
        try {
            auto booking = session->services.onCancelledWithParts(session->ledger.parts());
            co_await booking;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Parçalı ödeme iptali kaydedilirken hata oluştu: "));
            if (!self)
                co_return;
            // The booking failed, so the parts belong to the dialog again: a retry can hand them
            // over, and the destructor would book them if the dialog went away.
            session->ended = false;
            setCancelling(false);
            setError(QStringLiteral("İptal kaydedilemedi, tekrar deneyin."));
            co_return;
        }
        if (!self)
            co_return;
        setCancelling(false);
    }
    finish(std::nullopt);
}

// Does not call QDialog::reject(), so the window stays open while the question or the booking
// runs. The actual closing happens only in finish().
void MultiTenderDialog::reject()
{
    cancelPaymentDialog();
}

// The result and the ended flag are set before done(), which hides the dialog and emits its
// signals: listeners can then read the result, and the destructor will not book parts that were
// already handed on. The base done() is called directly, so the cancel question in reject() is not
// asked again.
void MultiTenderDialog::finish(std::optional<MultiTenderResult> result)
{
    m_finished = true;
    m_session->ended = true;
    m_result = std::move(result);
    QDialog::done(m_result ? QDialog::Accepted : QDialog::Rejected);
}

// Also redraws the buttons, which callers rely on after clearing m_waiting. An empty text hides
// the error line.
void MultiTenderDialog::setError(const QString& text)
{
    m_error = text;
    refresh();
}

void MultiTenderDialog::setWaiting(bool waiting)
{
    m_waiting = waiting;
    m_overlay->setVisible(waiting);
    if (waiting)
        m_overlay->raise();
    refresh();
}

// Can be called twice with the same value: the spinner is made only if there is none and removed
// only if there is one.
void MultiTenderDialog::setCancelling(bool cancelling)
{
    m_cancelling = cancelling;
    if (cancelling && !m_cancelSpinner) {
        m_cancelSpinner = new core::BusySpinner(16, 2, core::colors::primaryBlue);
        m_cancelButton->setContentWidget(m_cancelSpinner);
    } else if (!cancelling && m_cancelSpinner) {
        // Detached from the button before it is deleted, so the button does not keep a pointer to
        // a dead widget.
        m_cancelButton->setContentWidget(nullptr);
        delete m_cancelSpinner;
        m_cancelSpinner = nullptr;
    }
    refresh();
}

// Redraws everything from the ledger and the state flags and keeps no state of its own. Code that
// changes either has to call it afterwards.
void MultiTenderDialog::refresh()
{
    const TenderLedger& ledger = m_session->ledger;
    m_totalValue->setText(core::formatLiraPlain(ledger.total()));
    m_receivedValue->setText(core::formatLiraPlain(ledger.receivedAmount()));
    m_remainingValue->setText(core::formatLiraPlain(ledger.remainingAmount()));
    // The amounts are doubles, so a covered total may leave a tiny remainder. The limit lies just
    // under 0.01: a remaining 0.01 is still shown in orange, while 0.000001 counts as nothing left
    // and is white.
    setInk(m_remainingValue, ledger.remainingAmount() > 0.009 ? QColor(0xFF, 0xA7, 0x26) : QColor(Qt::white));
    m_errorLabel->setText(m_error);
    m_errorRow->setVisible(!m_error.isEmpty());
    // Has to come before updateControls(), which finds the new remove buttons by name and sets
    // whether they can be pressed.
    rebuildPartRows();
    updateControls();
}

void MultiTenderDialog::rebuildPartRows()
{
    // The row's own "Kaldır" may be the button whose click is being handled: rows go later.
    core::clearLayout(m_partRows, 1);
    const QList<TenderPart>& parts = m_session->ledger.parts();
    m_emptyPayments->setVisible(parts.isEmpty());
    QWidget* host = m_partRows->parentWidget();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const TenderPart& part = parts[i];
        auto* row = new QFrame(host);
        row->setObjectName(QStringLiteral("tenderPartRow"));
        row->setStyleSheet(QStringLiteral("#tenderPartRow { background: %1; border-radius: 10px; }")
                               .arg(core::colors::fieldFill.name()));
        auto* layout = core::makeRow(row, 10);
        layout->setContentsMargins(12, 8, 8, 8);
        const QColor color = part.isCard() ? kCardBlue : kCashGreen;
        layout->addWidget(new core::KitIconView(
            core::KitIcon::named(part.isCard() ? QStringLiteral("credit_card") : QStringLiteral("payments")), 22, color, row));
        auto* texts = new QWidget(row);
        auto* textColumn = core::makeColumn(texts, 2);
        textColumn->addWidget(core::makePlainLabel(part.method, 14, 600, core::colors::darkInk, texts));
        if (part.isCard()) {
            // A charged card part cannot be taken back here; its approval code is what a refund on
            // the terminal needs.
            QLabel* code = core::makePlainLabel(QStringLiteral("Onay: ") + part.authCode.value_or(QStringLiteral("—")),
                12, 400, core::colors::slateText, texts);
            code->setObjectName(QStringLiteral("tenderPartApproval"));
            textColumn->addWidget(code);
        }
        layout->addWidget(texts, 1);
        QLabel* amount = core::makePlainLabel(core::formatLiraPlain(part.amount), 15, 700, core::colors::darkInk, row);
        amount->setObjectName(QStringLiteral("tenderPartAmount"));
        layout->addWidget(amount);
        if (!part.isCard()) {
            auto* remove = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::error),
                core::KitIcon::named(QStringLiteral("delete")), row);
            remove->setObjectName(QStringLiteral("tenderRemovePart"));
            remove->setToolTip(QStringLiteral("Kaldır"));
            // The row number is captured by value. It matches the ledger because the rows are
            // built anew in each refresh, and removePaymentPart() checks it again.
            connect(remove, &QAbstractButton::clicked, this, [this, i] { removePaymentPart(i); });
            layout->addWidget(remove);
        }
        // Puts the row before the closing stretch: with two rows and the stretch count() is 3, so
        // the third row goes in at 2 and the parts keep their ledger order.
        m_partRows->insertWidget(m_partRows->count() - 1, row);
        // A widget added to a parent that is already visible starts out hidden.
        row->show();
    }
}

// Derives the state of the buttons from the flags alone, so it can run in any state and any number
// of times.
void MultiTenderDialog::updateControls()
{
    const bool free = !m_waiting && !m_cancelling;
    for (core::KitButton* button : { m_cashButton, m_cardButton }) {
        button->setEnabled(free);
        if (free) {
            // Removing the effect also deletes it, since the widget owns the effect set on it. The
            // next busy spell therefore makes a new one.
            button->setGraphicsEffect(nullptr);
        } else if (!button->graphicsEffect()) {
            auto* dim = new QGraphicsOpacityEffect(button);
            dim->setOpacity(0.5);
            button->setGraphicsEffect(dim);
        }
    }
    m_cancelButton->setEnabled(free);
    for (auto* remove : findChildren<core::KitButton*>(QStringLiteral("tenderRemovePart")))
        remove->setEnabled(free && !m_finished);
    // The member doubles as the record of whether the spinner is in place, so repeated refreshes
    // during one wait do not add another.
    if (m_waiting && !m_cardSpinner) {
        m_cardSpinner = new core::BusySpinner(24, 3, Qt::white);
        m_cardButton->setContentWidget(m_cardSpinner);
    } else if (!m_waiting && m_cardSpinner) {
        m_cardButton->setContentWidget(nullptr);
        delete m_cardSpinner;
        m_cardSpinner = nullptr;
    }
}

QCoro::Task<std::optional<MultiTenderResult>> showMultiTenderDialog(
    QWidget* parent, MultiTenderServices services, double total)
{
    auto* dialog = new MultiTenderDialog(std::move(services), total, parent);
    // Calls the dialog's own result(), which hides the int of QDialog::result(), so the pointer
    // must keep its exact type. The empty value passed below is the fallback for when there is no
    // result to read.
    std::function<std::optional<MultiTenderResult>()> read = [dialog] { return dialog->result(); };
    auto waiting = core::openDialogForResult<std::optional<MultiTenderResult>>(dialog, read, std::nullopt);
    co_return co_await waiting;
}

} // namespace tarvo::sales::ui
