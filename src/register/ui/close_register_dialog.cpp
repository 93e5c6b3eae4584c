/*
 * Counts the drawer at the end of a shift and closes the shift. One dialog holds three pages
 * (loading, not found, shift), and reloadShift() picks the page from what it reads into m_record.
 * Each change of the counted amount is compared with that record's expected cash. Submitting reads
 * the shift again, checks the count, locks the form, awaits the close and keeps the closed shift
 * for the caller before accepting. The coroutines can resume after the dialog has ended or been
 * deleted, so they test a QPointer and m_finished after each await before touching members.
 */
#include "register/ui/close_register_dialog.h"

#include "core/ui/dialog_wait.h"

#include "core/amount_input.h"
#include "core/dialog_size.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/amount_field.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "register/shift_service.h"
#include "register/ui/register_dialog_parts.h"

#include <QCoroFuture>
#include <QPromise>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvo::cashregister::ui {

namespace {

constexpr int kBodyWidth = 420;

// A count equal to the expected cash uses the surplus pair too. The border has no constant of its
// own: updateDifference() takes a lighter shade of the ink.
const QColor kSurplusInk = core::colors::success;
const QColor kSurplusFill { 0xE8, 0xF5, 0xE9 };
const QColor kDeficitInk = core::colors::error;
const QColor kDeficitFill { 0xFF, 0xEB, 0xEE };

// Puts the caption in column 0 and an empty, right-aligned label in column 1, and returns that
// second label so showRecord() can fill it once the shift has been read.
QLabel* amountRow(QGridLayout* grid, int row, const QString& caption, bool bold, QWidget* parent)
{
    const int weight = bold ? 700 : 500;
    grid->addWidget(textLabel(caption, 15, weight, core::colors::darkInk, parent), row, 0);
    QLabel* value = textLabel(QString(), 15, weight, core::colors::darkInk, parent);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, row, 1);
    return value;
}

} // namespace

CloseRegisterDialog::CloseRegisterDialog(ShiftService& shifts, qint64 shiftId, QWidget* parent, CloseShiftWrite closeShift)
    : QDialog(parent)
    , m_shifts(shifts)
    , m_shiftId(shiftId)
    , m_closeShift(std::move(closeShift))
{
    // Without a close function from the caller, one is made from the service and the shift id. It
    // captures these two and not the dialog, so the write does not reach into the dialog's
    // members; the service has to outlive it.
    if (!m_closeShift) {
        m_closeShift = [service = &shifts, shiftId](double counted) { return closeShiftRecord(service, shiftId, counted); };
    }
    core::keepDialogOnScreen(this);
    setWindowTitle(QStringLiteral("Gün Sonu Yap (Z Raporu)"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog is held at the layout's size hint. Hidden pages take no room in a layout, so
    // switching pages also resizes the window to the page shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_loadingPage = new QWidget(this);
    m_loadingPage->setFixedSize(160, 80);
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(
        new core::BusySpinner(32, 3, core::colors::primaryBlue, m_loadingPage), 0, Qt::AlignCenter);
    layout->addWidget(m_loadingPage);

    m_notFoundPage = buildNotFoundPage();
    layout->addWidget(m_notFoundPage);
    m_shiftPage = buildShiftPage();
    layout->addWidget(m_shiftPage);

    // The loading view must be set before the read starts: a QCoro task runs at once up to its
    // first suspension, so a read that is ready immediately picks the final page itself, and
    // setting the view afterwards would cover it. Dropping the returned task does not stop the
    // coroutine.
    showView(View::loading);
    reloadShift();
}

// Defined here and not in the header because m_closeButton is a unique_ptr to BusyButton, which
// the header only declares; deleting it needs the complete type.
CloseRegisterDialog::~CloseRegisterDialog() = default;

QWidget* CloseRegisterDialog::buildNotFoundPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    layout->addWidget(textLabel(QStringLiteral("Vardiya Bulunamadı"), 20, 700, core::colors::headingInk, page));
    layout->addWidget(textLabel(QStringLiteral("Açık vardiya bilgisi okunamadı."), 14, 400, core::colors::slateText, page));
    auto* close = new core::KitButton(
        QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, page);
    close->setObjectName(QStringLiteral("notFoundCloseButton"));
    // Goes to the base class directly, past the busy check in reject(). submitCloseRegister()
    // stops before going busy when no shift was read, so there is no close to protect here.
    connect(close, &QAbstractButton::clicked, this, [this] { QDialog::reject(); });
    layout->addWidget(close, 0, Qt::AlignRight);
    return page;
}

QWidget* CloseRegisterDialog::buildShiftPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);

    layout->addWidget(iconLabel(QStringLiteral("point_of_sale"), core::colors::error, 56, page));
    QLabel* title = textLabel(QStringLiteral("Gün Sonu Yap (Z Raporu)"), 20, 700, core::colors::headingInk, page);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // Room for the icon, title and buttons around the scrolling body.
    const int bodyLimit = qMax(160, int(core::dialogMaxHeight(availableHeightFor(parentWidget()), 640)) - 210);
    // The limit does not fall under 160: a maximum dialog height of 640 leaves 640 - 210 = 430 for
    // the body, while 300 would leave 90 and is raised to 160.
    m_scroll = new FittingScrollArea(bodyLimit, page);
    auto* body = new QWidget(m_scroll);
    body->setFixedWidth(kBodyWidth);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 4, 0, 4);
    bodyLayout->setSpacing(10);

    auto* totals = new QGridLayout();
    totals->setHorizontalSpacing(16);
    totals->setVerticalSpacing(8);
    m_openingValue = amountRow(totals, 0, QStringLiteral("Açılış Bakiyesi"), false, body);
    m_cashValue = amountRow(totals, 1, QStringLiteral("Nakit Satışlar"), false, body);
    m_cardValue = amountRow(totals, 2, QStringLiteral("Kartlı Satışlar"), false, body);
    m_returnsValue = amountRow(totals, 3, QStringLiteral("Nakit İadeler"), false, body);
    m_cashInValue = amountRow(totals, 4, QStringLiteral("Kasaya giren (gelir, tahsilat)"), false, body);
    m_cashOutValue = amountRow(totals, 5, QStringLiteral("Kasadan çıkan (gider, ödeme)"), false, body);
    m_cashInValue->setObjectName(QStringLiteral("cashInValue"));
    m_cashOutValue->setObjectName(QStringLiteral("cashOutValue"));
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(core::colors::hairline.name()));
    totals->addWidget(divider, 6, 0, 1, 2);
    m_expectedValue = amountRow(totals, 7, QStringLiteral("Beklenen Kasa (Nakit)"), true, body);
    m_openingValue->setObjectName(QStringLiteral("openingBalanceValue"));
    m_cashValue->setObjectName(QStringLiteral("cashSalesValue"));
    m_cardValue->setObjectName(QStringLiteral("cardSalesValue"));
    m_returnsValue->setObjectName(QStringLiteral("returnsValue"));
    m_expectedValue->setObjectName(QStringLiteral("expectedCashValue"));
    bodyLayout->addLayout(totals);
    bodyLayout->addSpacing(6);

    bodyLayout->addWidget(
        textLabel(QStringLiteral("Sayılan Kasa Tutarı (Nakit) *"), 13, 600, core::colors::darkInk, body));
    auto* field = new core::AmountField(QString(), body);
    m_counted = field->lineEdit();
    m_counted->setObjectName(QStringLiteral("countedCash"));
    bodyLayout->addWidget(field);

    m_differenceBox = new QFrame(body);
    // This name and "differenceLabel" are the selectors of the style sheet set in
    // updateDifference(); renaming one here alone loses its colours.
    m_differenceBox->setObjectName(QStringLiteral("differenceBox"));
    auto* boxLayout = new QHBoxLayout(m_differenceBox);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    m_differenceLabel = textLabel(QString(), 15, 700, kSurplusInk, m_differenceBox);
    m_differenceLabel->setObjectName(QStringLiteral("differenceLabel"));
    // An empty label asks for less height than one with text. The minimum of one text line makes
    // the space kept for the hidden box tall enough from the start.
    m_differenceLabel->setMinimumHeight(m_differenceLabel->fontMetrics().height());
    boxLayout->addWidget(m_differenceLabel);
    // The box keeps its place while there is no difference to show, so the buttons below it do not
    // move while the cashier types the counted amount.
    QSizePolicy keep = m_differenceBox->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_differenceBox->setSizePolicy(keep);
    m_differenceBox->hide();
    bodyLayout->addWidget(m_differenceBox);

    m_error = errorLabel(body);
    bodyLayout->addWidget(m_error);
    m_scroll->setWidget(body);
    layout->addWidget(m_scroll);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("İptal"),
        core::KitButtonStyle::outlined(core::colors::slateText, core::colors::hairline), {}, page);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_cancel);
    auto* close = new core::KitButton(QStringLiteral("Kasayı Kapat ve Yazdır"),
        core::KitButtonStyle::filled(core::colors::errorBanner), core::KitIcon::named(QStringLiteral("print")), page);
    close->setObjectName(QStringLiteral("closeRegisterButton"));
    close->setMinimumHeight(44);
    // The wrapper knows both captions, so setBusy() has to pass on nothing but the flag.
    m_closeButton = std::make_unique<BusyButton>(
        close, QStringLiteral("Kasayı Kapat ve Yazdır"), QStringLiteral("Kapatılıyor..."));
    buttons->addWidget(close);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    // Calls this class's reject(), so the busy check applies here, unlike on the not found page.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(close, &QAbstractButton::clicked, this, [this] { submitCloseRegister(); });
    connect(m_counted, &QLineEdit::textChanged, this, [this] { updateDifference(); });
    return page;
}

core::KitButton* CloseRegisterDialog::closeButton() const
{
    return m_closeButton->button();
}

QString CloseRegisterDialog::errorText() const
{
    return m_error->text();
}

// isHidden() asks about the box itself. isVisible() would also be false whenever a parent is not
// on screen, and the text would then read as empty although a difference is set.
QString CloseRegisterDialog::differenceText() const
{
    return m_differenceBox->isHidden() ? QString() : m_differenceLabel->text();
}

QColor CloseRegisterDialog::differenceColor() const
{
    // Style sheet colours reach the palette when the widget is polished, which otherwise waits
    // until it is first shown.
    m_differenceLabel->ensurePolished();
    return m_differenceLabel->palette().color(QPalette::WindowText);
}

void CloseRegisterDialog::showView(View view)
{
    m_view = view;
    m_loadingPage->setVisible(view == View::loading);
    m_notFoundPage->setVisible(view == View::notFound);
    m_shiftPage->setVisible(view == View::shift);
}

// Needs m_record to hold a shift; reloadShift() calls it just in that case.
void CloseRegisterDialog::showRecord()
{
    const ShiftRecord& record = *m_record;
    m_openingValue->setText(core::formatLiraPlain(record.openingBalance));
    m_cashValue->setText(core::formatLiraPlain(record.cashSales));
    m_cardValue->setText(core::formatLiraPlain(record.cardSales));
    // Money that leaves the drawer is shown with its sign turned: a returnAmount of 50 is
    // formatted as -50. The same goes for cashOut below.
    m_returnsValue->setText(core::formatLiraPlain(-record.returnAmount));
    m_cashInValue->setText(core::formatLiraPlain(record.cashIn));
    m_cashOutValue->setText(core::formatLiraPlain(-record.cashOut));
    m_expectedValue->setText(core::formatLiraPlain(record.drawerExpectedCash()));
    // A reload can change the expected cash while the typed count stays, so the difference has to
    // be worked out again.
    updateDifference();
}

void CloseRegisterDialog::updateDifference()
{
    const std::optional<double> counted = core::parseAmountInput(m_counted->text());
    if (!counted || !m_record) {
        m_differenceBox->hide();
    } else {
        // With 1250.50 expected, a count of 1200 gives -50.50, a deficit, and 1250.50 gives 0,
        // shown as a surplus of zero. Rounding removes the tiny remainder of subtracting doubles,
        // which could otherwise turn an exact count into a deficit.
        const double difference = core::roundToKurus(*counted - m_record->drawerExpectedCash());
        const bool surplus = difference >= 0;
        // The wording tells the direction, so a deficit of -50.50 is shown as 50.50.
        m_differenceLabel->setText(surplus ? QStringLiteral("Kasa Fazlası: ") + core::formatLiraPlain(difference)
                                           : QStringLiteral("Kasa Açığı: ") + core::formatLiraPlain(-difference));
        const QColor ink = surplus ? kSurplusInk : kDeficitInk;
        m_differenceBox->setStyleSheet(
            QStringLiteral("#differenceBox { background: %1; border: 1px solid %2; border-radius: 10px; }"
                           "#differenceLabel { color: %3; }")
                .arg((surplus ? kSurplusFill : kDeficitFill).name(), ink.lighter(170).name(), ink.name()));
        m_differenceBox->show();
    }
    // Tells the surrounding layouts that the scroll area's size hint may have changed, so the
    // dialog is measured again.
    m_scroll->updateGeometry();
}

// Locks the form while the close is written: the count cannot be edited, and m_busy makes reject()
// ignore Escape and the window's close button.
void CloseRegisterDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_counted->setReadOnly(busy);
    m_cancel->setEnabled(!busy);
    m_closeButton->setBusy(busy);
}

// QDialog's accept() and reject() both end here, so this one override marks each way out. The flag
// is set before the base call, so slots of finished() and coroutines that resume from there
// already see it.
void CloseRegisterDialog::done(int result)
{
    m_finished = true;
    QDialog::done(result);
}

void CloseRegisterDialog::reject()
{
    // Leaving while the close is under way would drop a closed shift on the floor.
    if (m_busy)
        return;
    QDialog::reject();
}

QCoro::Task<> CloseRegisterDialog::reloadShift()
{
    QPointer<CloseRegisterDialog> self(this);
    QCoro::Task<std::optional<QVariantMap>> reading = m_shifts.getShift(m_shiftId);
    const std::optional<QVariantMap> row = co_await reading;
    if (!self || m_finished)
        co_return;
    // A shift that is not found clears the record as well, even if an earlier read had one;
    // submitCloseRegister() relies on that to stop.
    m_record = row ? std::optional<ShiftRecord>(ShiftRecord::fromMap(*row, m_shifts.now())) : std::nullopt;
    if (m_record) {
        showRecord();
        showView(View::shift);
    } else {
        showView(View::notFound);
    }
}

// m_submitting covers the whole run, including the reload, while m_busy covers the write alone, so
// the user can still cancel during the reload. Each early return that leaves the dialog open must
// clear m_submitting, or later clicks would do nothing.
QCoro::Task<> CloseRegisterDialog::submitCloseRegister()
{
    if (m_submitting || m_finished)
        co_return;
    m_submitting = true;
    QPointer<CloseRegisterDialog> self(this);
    QCoro::Task<> reloading = reloadShift();
    co_await reloading;
    if (!self || m_finished)
        co_return;
    if (!m_record) {
        m_submitting = false;
        co_return;
    }
    // The field takes what is typed ("12,345" too); the count is money, to the kuruş.
    std::optional<double> counted = core::parseAmountInput(m_counted->text());
    // The text is read after the reload because the field stays editable until setBusy(). Rounding
    // comes before the sign check, so the figure tested is the one written.
    if (counted)
        counted = core::roundToKurus(*counted);
    // Zero passes: an empty drawer is a valid count.
    if (!counted || *counted < 0) {
        showError(m_error, core::amountRefusalOr(m_counted->text(), QStringLiteral("Geçerli bir kasa tutarı girin.")));
        m_scroll->updateGeometry();
        m_submitting = false;
        co_return;
    }
    // Set before the close is started, so cancelling is already blocked while the write is
    // pending.
    setBusy(true);
    showError(m_error, QString());

    QCoro::Task<std::optional<ShiftRecord>> closing = m_closeShift(*counted);
    const std::optional<ShiftRecord> closed = co_await closing;
    if (!self || m_finished)
        co_return;
    m_submitting = false;
    // Unlocks the form with the typed count still in place for another try.
    if (!closed) {
        setBusy(false);
        showError(m_error, QStringLiteral("Vardiya kapatılamadı, tekrar deneyin."));
        m_scroll->updateGeometry();
        co_return;
    }
    // Stored before accept(), because whoever waits for the dialog reads closedShift() once it
    // finishes. The dialog is still busy at this point, which holds back reject() but not
    // accept().
    m_closed = closed;
    accept();
}

QCoro::Task<std::optional<ShiftRecord>> showCloseRegisterDialog(
    QWidget* parent, ShiftService& shifts, qint64 shiftId, CloseShiftWrite closeShift)
{
    auto* dialog = new CloseRegisterDialog(shifts, shiftId, parent, std::move(closeShift));
    // m_closed stays empty unless a close succeeded, so a cancelled dialog gives nothing without a
    // case of its own.
    auto waiting = core::openDialogForResult<std::optional<ShiftRecord>>(dialog, [dialog] { return dialog->closedShift(); });
    co_return co_await waiting;
}

} // namespace tarvo::cashregister::ui
