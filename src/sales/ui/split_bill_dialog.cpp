/*
 * Lets several people pay one bill in turn. The lines come from the loadLines service, the plus
 * and minus buttons choose how many of each the current person pays, and refresh() redraws
 * everything from the members. Both ways of paying end in payShareThenMoveOn(), and after a paid
 * share afterShare() reloads the lines and either moves to the next person or closes the dialog.
 * m_busy is set for the whole of a payment and locks the choice, the payment buttons and closing.
 * Since the dialog can go away during an await, the coroutines check it before they touch members
 * again.
 */
#include "sales/ui/split_bill_dialog.h"

#include "core/ui/dialog_wait.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "platform/log.h"
#include "sales/sale_request.h"
#include "sales/ui/multi_tender_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::sales::ui {

namespace {

// Lies just under one hundredth, so a real difference of 0.01 counts while floating-point noise
// does not: 10.01 against 10.00 is shown, 10.001 against 10.00 is not.
constexpr double kTolerance = 0.009;
const QColor kPurple { 0x6A, 0x1B, 0x9A };

QLabel* textLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent, bool bold = false)
{
    return core::makePlainLabel(text, pixelSize, bold ? QFont::Bold : QFont::Normal, color, parent);
}

} // namespace

SplitBillDialog::SplitBillDialog(SplitBillServices services, core::PosPreferences* preferences, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("splitBillDialog"));
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(10);

    m_errorBox = textLabel(QString(), 14, Qt::white, body);
    m_errorBox->setWordWrap(true);
    // The palette's Window colour is painted behind a label only when auto-fill is on.
    m_errorBox->setAutoFillBackground(true);
    QPalette errorPalette = m_errorBox->palette();
    errorPalette.setColor(QPalette::Window, core::colors::error);
    m_errorBox->setPalette(errorPalette);
    m_errorBox->setMargin(8);
    column->addWidget(m_errorBox);

    m_hint = textLabel(QString(), 14, core::colors::slateText, body);
    column->addWidget(m_hint);

    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setSpacing(6);
    // This stretch stays the last item and keeps the rows at the top; rebuildRows() inserts in
    // front of it.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_empty = textLabel(QStringLiteral("Tüm ürünler tahsil edildi."), 15, core::colors::slateText, body);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);

    auto* band = new QHBoxLayout;
    auto* amounts = new QVBoxLayout;
    amounts->addWidget(textLabel(QStringLiteral("Seçili tutar"), 13, core::colors::slateText, body));
    m_selected = textLabel(QString(), 26, core::colors::headingInk, body, true);
    m_selected->setObjectName(QStringLiteral("selectedAmount"));
    amounts->addWidget(m_selected);
    m_charged = textLabel(QString(), 13, core::colors::slateText, body);
    m_charged->setObjectName(QStringLiteral("chargedAmount"));
    amounts->addWidget(m_charged);
    band->addLayout(amounts, 1);
    m_cash = new core::KitButton(QStringLiteral("Nakit"), core::KitButtonStyle::filled(core::colors::success),
        core::KitIcon::named(QStringLiteral("payments")), body);
    m_card = new core::KitButton(QStringLiteral("Kart"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("credit_card")), body);
    m_parts = new core::KitButton(QStringLiteral("Parçalı"), core::KitButtonStyle::filled(kPurple),
        core::KitIcon::named(QStringLiteral("point_of_sale")), body);
    for (core::KitButton* button : { m_cash, m_card, m_parts })
        band->addWidget(button);
    column->addLayout(band);
    // The returned task is dropped here. A QCoro task starts at once and runs on without its
    // holder, so errors have to be handled inside the coroutine.
    connect(m_cash, &QAbstractButton::clicked, this, [this] { payShareWithTender(kPaymentCash); });
    connect(m_card, &QAbstractButton::clicked, this, [this] { payShareWithTender(kPaymentCard); });
    connect(m_parts, &QAbstractButton::clicked, this, [this] { payShareInParts(); });

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, body);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            done(QDialog::Rejected);
    });
    actions->addWidget(m_close);
    column->addLayout(actions);

    outer->addWidget(new core::DialogSizeBox(body, 900, 720, this));
    // Must come last, because refresh() uses nearly all the widgets built above without null
    // checks.
    reloadSplitLines();
}

QString SplitBillDialog::hintText() const
{
    return m_hint->text();
}

QString SplitBillDialog::selectedAmountText() const
{
    return m_selected->text();
}

// Replaces the lines together with the quantities chosen on them. The rows are rebuilt first,
// since refresh() pairs rows with lines by position and fills in the count and amount labels that
// rebuildRows() leaves empty. Without a loadLines service the list is empty.
void SplitBillDialog::reloadSplitLines()
{
    m_lines = m_services.loadLines ? m_services.loadLines() : QList<SplitBillLine>();
    rebuildRows();
    refresh();
}

void SplitBillDialog::rebuildRows()
{
    core::clearLayout(m_rows, 1);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const SplitBillLine& line = m_lines[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("splitLine"));
        row->setProperty("lineKey", line.key);
        auto* layout = new QHBoxLayout(row);
        QString name = line.productName;
        if (!line.detailText.isEmpty())
            name += QStringLiteral(" (") + line.detailText + QLatin1Char(')');
        layout->addWidget(textLabel(name, 15, core::colors::darkInk, row), 1);
        layout->addWidget(textLabel(core::formatLiraPlain(line.unitPrice), 13, core::colors::slateText, row));
        auto* minus = new core::KitButton(QStringLiteral("−"), core::KitButtonStyle::outlined(core::colors::primaryBlue,
                                                               core::colors::hairline), {}, row);
        minus->setObjectName(QStringLiteral("decrease"));
        auto* count = textLabel(QString(), 15, core::colors::headingInk, row, true);
        count->setObjectName(QStringLiteral("chosen"));
        auto* plus = new core::KitButton(QStringLiteral("+"), core::KitButtonStyle::outlined(core::colors::primaryBlue,
                                                              core::colors::hairline), {}, row);
        plus->setObjectName(QStringLiteral("increase"));
        auto* amount = textLabel(QString(), 15, core::colors::headingInk, row);
        amount->setObjectName(QStringLiteral("lineAmount"));
        layout->addWidget(minus);
        layout->addWidget(count);
        layout->addWidget(plus);
        layout->addWidget(amount);
        // The handler captures the index and not the line, because m_lines is replaced on reload
        // and a reference would dangle. The chosen count is read at the time of the click.
        connect(minus, &QAbstractButton::clicked, this, [this, i] {
            if (i < m_lines.size())
                setChosen(i, m_lines[i].chosen - 1);
        });
        connect(plus, &QAbstractButton::clicked, this, [this, i] {
            if (i < m_lines.size())
                setChosen(i, m_lines[i].chosen + 1);
        });
        // Goes in before the closing stretch, so the rows keep the order of m_lines, on which
        // refresh() depends.
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
}

void SplitBillDialog::setChosen(qsizetype index, qint64 chosen)
{
    if (m_busy || index < 0 || index >= m_lines.size())
        return;
    // Steps past either end have no effect: with quantity 3 and 3 chosen, plus asks for 4 and gets
    // 3; with none chosen, minus asks for -1 and gets 0.
    m_lines[index].chosen = std::clamp<qint64>(chosen, 0, m_lines[index].quantity);
    refresh();
}

// Has to run after a change to m_lines, m_person, m_error or m_busy, as nothing else updates the
// widgets. It also calls the shareTotal service, so that runs on plus and minus clicks and even
// when nothing is chosen.
void SplitBillDialog::refresh()
{
    setWindowTitle(QStringLiteral("Hesap Böl — Kişi ") + QString::number(m_person));
    m_errorBox->setText(m_error);
    m_errorBox->setVisible(!m_error.isEmpty());
    m_hint->setText(QStringLiteral("Bu kişinin ödeyeceği ürünleri seçin. Kalan %1 satır.").arg(m_lines.size()));
    m_empty->setVisible(m_lines.isEmpty());

    // Counted apart from i because the layout also holds the stretch, which has no widget and is
    // skipped.
    qsizetype index = 0;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (!row || index >= m_lines.size())
            continue;
        const SplitBillLine& line = m_lines[index++];
        // The children are looked up by the object names given in rebuildRows() and used
        // unchecked, so a name must be changed in both places.
        row->findChild<QLabel*>(QStringLiteral("chosen"))->setText(QStringLiteral("%1 / %2").arg(line.chosen).arg(line.quantity));
        row->findChild<QLabel*>(QStringLiteral("lineAmount"))->setText(core::formatLiraPlain(splitLineAmount(line)));
        row->findChild<QWidget*>(QStringLiteral("decrease"))->setEnabled(!m_busy && line.chosen > 0);
        row->findChild<QWidget*>(QStringLiteral("increase"))->setEnabled(!m_busy && line.chosen < line.quantity);
    }

    const double selected = selectedShareAmount(m_lines);
    m_selected->setText(core::formatLiraPlain(selected));
    // Discounts, campaign savings and the service charge make the charge differ from the lines.
    const SplitShare share = makeSplitShare(m_person, m_lines);
    const double charged = m_services.shareTotal ? m_services.shareTotal(shareQuantities(share)) : selected;
    // The second amount appears only for a payable share: with 100 selected and 90 to be charged
    // it shows 90, with equal amounts it is hidden.
    const bool differs = canPayShare(m_lines) && std::abs(charged - selected) > kTolerance;
    m_charged->setText(differs ? QStringLiteral("Tahsil edilecek: ") + core::formatLiraPlain(charged) : QString());
    m_charged->setVisible(differs);

    const bool payable = canPayShare(m_lines) && !m_busy;
    for (core::KitButton* button : { m_cash, m_card, m_parts })
        button->setEnabled(payable);
    m_close->setEnabled(!m_busy);
}

// Refreshes as well, so callers set m_error or m_person first and have both shown by this one
// call.
void SplitBillDialog::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// An unpaid share keeps the lines, the choice and the person number, ready for another try. After
// a paid one m_busy stays set during the reload; an empty list then ends the dialog as Accepted,
// otherwise the next person's turn begins.
void SplitBillDialog::afterShare(bool paid)
{
    if (!paid) {
        setBusy(false);
        return;
    }
    reloadSplitLines();
    if (m_lines.isEmpty()) {
        m_busy = false;
        done(QDialog::Accepted);
        return;
    }
    ++m_person;
    setBusy(false);
}

// Callers must have checked that payShare is set and have called setBusy(true). The share and
// payment are taken by value and handed on, so later changes to m_lines don't reach a payment
// under way.
QCoro::Task<> SplitBillDialog::payShareThenMoveOn(SplitShare share, SharePayment payment, QString failurePrefix)
{
    QPointer self(this);
    std::optional<QString> error;
    bool paid = false;
    try {
        auto paying = m_services.payShare(std::move(share), std::move(payment));
        paid = co_await paying;
    } catch (...) {
        // Only the text is kept here; it is shown further down, once the dialog is known to be
        // still there.
        error = platform::currentExceptionText();
    }
    // self is tested first, because isVisible() on a destroyed dialog would be invalid. If the
    // dialog is gone or hidden, no member is touched.
    if (!self || !isVisible())
        co_return;
    if (error) {
        m_error = failurePrefix + *error;
        setBusy(false);
        co_return;
    }
    afterShare(paid);
}

QCoro::Task<> SplitBillDialog::payShareWithTender(QString method)
{
    if (m_busy || !canPayShare(m_lines) || !m_services.payShare)
        co_return;
    m_error.clear();
    // Set before the first await, so a second click during the payment returns at the check above.
    setBusy(true);
    SharePayment payment;
    payment.method = method;
    auto paying = payShareThenMoveOn(
        makeSplitShare(m_person, m_lines), std::move(payment), QStringLiteral("Ödeme alınamadı: "));
    co_await paying;
}

// Collects the share in several parts and then books them as one split payment: open the tender,
// check the share, let the user collect the parts, pay. The share is fixed before the first await,
// so the check, the total and the booking all use the same choice.
QCoro::Task<> SplitBillDialog::payShareInParts()
{
    if (m_busy || !canPayShare(m_lines) || !m_services.payShare)
        co_return;
    QPointer self(this);
    // Kept for a tender that comes back after this dialog went away.
    const ShareTender shareTender = m_services.openShareTender ? m_services.openShareTender() : ShareTender();
    const auto bookAbandoned = shareTender.onCancelledWithParts;
    const SplitShare share = makeSplitShare(m_person, m_lines);
    m_error.clear();
    setBusy(true);
    std::optional<QString> error;
    std::optional<MultiTenderResult> collected;
    try {
        // Stays true when there is no checkShare service. If the check gives false, no tender
        // dialog opens, nothing is collected, and the code below unlocks the dialog without
        // setting an error.
        bool storable = true;
        if (m_services.checkShare) {
            auto checking = m_services.checkShare(share);
            storable = co_await checking;
        }
        // Checked again because the dialog may have closed while the share was being checked; it
        // is also the parent of the tender dialog.
        if (self && isVisible() && storable) {
            const double total = m_services.shareTotal ? m_services.shareTotal(shareQuantities(share)) : share.selectedAmount;
            MultiTenderServices tender;
            tender.chargeCard = shareTender.chargeCard;
            tender.onCancelledWithParts = shareTender.onCancelledWithParts;
            tender.holding = shareTender.holding;
            tender.preferences = m_preferences;
            auto collecting = showMultiTenderDialog(this, std::move(tender), total);
            collected = co_await collecting;
        }
    } catch (...) {
        error = platform::currentExceptionText();
    }
    // A result with no parts counts as nothing taken, just like no result at all.
    const bool taken = collected && !collected->parts.isEmpty();
    if (!self || !isVisible()) {
        // Parts were collected but this dialog is gone, so payShare is not called; the parts go to
        // the callback copied at the start instead of being dropped. Only locals are used from
        // here on.
        if (taken && bookAbandoned) {
            auto booking = bookAbandoned(collected->parts);
            co_await booking;
        }
        co_return;
    }
    if (error) {
        m_error = QStringLiteral("Parçalı ödeme alınamadı: ") + *error;
        setBusy(false);
        co_return;
    }
    if (!taken) {
        setBusy(false);
        co_return;
    }

    SharePayment payment;
    payment.method = kPaymentSplit;
    payment.parts = collected->parts;
    payment.cashSum = sumPaymentPartsByMethod(collected->parts, kCashTender);
    payment.cardSum = sumPaymentPartsByMethod(collected->parts, kCardTender);
    payment.terminalUsed = collected->terminalUsed();
    // The reference comes from the same holding that was given to the tender dialog, which ties
    // the booked share to the parts collected under it.
    payment.saleReference = shareTender.holding.saleReference;
    auto paying = payShareThenMoveOn(share, std::move(payment), QStringLiteral("Parçalı ödeme alınamadı: "));
    co_await paying;
}

// Escape and the window's close button both arrive here, so neither can end the dialog during a
// payment. afterShare() and "Kapat" call done() and don't pass through this check.
void SplitBillDialog::reject()
{
    if (m_busy)
        return;
    QDialog::reject();
}

// The dialog ends as Accepted only once a paid share leaves no lines. Closing it with "Kapat"
// after some shares were paid still ends it as Rejected, so that outcome does not mean that
// nothing was paid.
QCoro::Task<bool> showSplitBillDialog(QWidget* parent, SplitBillServices services, core::PosPreferences* preferences)
{
    auto* dialog = new SplitBillDialog(std::move(services), preferences, parent);
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

} // namespace tarvo::sales::ui
