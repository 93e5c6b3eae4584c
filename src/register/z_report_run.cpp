/*
 * Carries out the end of a cashier's shift: it finds the open shift, lets the dialog close it,
 * writes the day-end row, prints the report and tells the user the outcome. runZReport drives
 * these steps and reaches services and screen through the callbacks of ZReportRunContext, some of
 * which bindZReportServices fills. The close is written by a task of its own, whose answer sits in
 * a ZReportKeptClose shared by the run and the dialog's callback. After the close the run goes on
 * without the screen; only the message and the reset of the current shift id still ask shown().
 */
#include "register/z_report_run.h"

#include "auth/user_records.h"
#include "catalog/product_store.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "devices/hardware_manager.h"
#include "register/accounting_service.h"
#include "register/shift_service.h"

#include <QCoroFuture>
#include <QPromise>

#include <cmath>

namespace tarvo::cashregister {

namespace {

// An unset isShown counts as not shown, so a run without a screen stays silent and leaves the
// current shift id alone.
bool shown(const ZReportRunContext& context)
{
    return context.isShown && context.isShown();
}

void tell(const ZReportRunContext& context, const QString& text, const QColor& color)
{
    if (context.showMessage)
        context.showMessage(text, color);
}

// A missing row, a missing column and a null value all become nullopt. An empty, non-null string
// stays a value, so the value_or defaults in zReportHeader do not replace it.
std::optional<QString> textField(const std::optional<QVariantMap>& row, const char* key)
{
    if (!row)
        return std::nullopt;
    const QVariant value = row->value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// The close the dialog started last, kept by the run: its answer outlives the dialog.
struct ZReportKeptClose {
    // Tells a close that was begun from none at all; until it is true, answer is a default future
    // with no result to wait for.
    bool started = false;
    QFuture<std::optional<ShiftRecord>> answer;
};

// Both arguments are held by value in the coroutine's frame, so the write and its promise live on
// when the caller is gone.
QCoro::Task<> settleZReportClose(
    QCoro::Task<std::optional<ShiftRecord>> writing, std::shared_ptr<QPromise<std::optional<ShiftRecord>>> answer)
{
    std::optional<ShiftRecord> closed;
    try {
        closed = co_await writing;
    } catch (...) {
        closed.reset(); // a failed write closed nothing; the awaiters must still hear it
    }
    // The result goes in before finish(), which wakes the awaiters; a future finished without a
    // result would have nothing to give them.
    answer->addResult(closed);
    answer->finish();
}

// Starts the write and publishes its future in kept before anyone waits on it. The dialog awaits
// this coroutine while runZReport can await the same future. A second attempt after a failed one
// replaces the kept answer, so the latest close counts.
QCoro::Task<std::optional<ShiftRecord>> keepZReportClose(std::shared_ptr<ZReportKeptClose> kept,
    std::function<QCoro::Task<std::optional<ShiftRecord>>(qint64, double)> closeShift, qint64 shiftId, double counted)
{
    auto answer = std::make_shared<QPromise<std::optional<ShiftRecord>>>();
    answer->start();
    const QFuture<std::optional<ShiftRecord>> result = answer->future();
    kept->started = true;
    kept->answer = result;
    // The task is dropped on purpose of lifetime: it runs detached, and its outcome arrives only
    // through answer.
    settleZReportClose(closeShift(shiftId, counted), answer);
    co_return co_await result;
}

} // namespace

QCoro::Task<std::optional<ShiftRecord>> closeShiftRecord(ShiftService* shifts, qint64 shiftId, double countedCash)
{
    auto closing = shifts->closeShift(shiftId, countedCash);
    const std::optional<QVariantMap> row = co_await closing;
    if (!row)
        co_return std::nullopt;
    co_return ShiftRecord::fromMap(*row, shifts->now());
}

// The services are captured by reference, so they must outlive every copy of the context. The
// screen callbacks, the signed-in user, the current shift id and the branch name are not set here.
void bindZReportServices(ZReportRunContext& context, ShiftService& shifts, AccountingService& accounting,
    catalog::ProductStore& products, data::DatabaseService& database, devices::HardwareManager& hardware)
{
    context.findOpenShift = [&shifts](qint64 userId) { return shifts.findOpenShift(userId); };
    context.closeShift = [&shifts](qint64 shiftId, double counted) { return closeShiftRecord(&shifts, shiftId, counted); };
    context.insertDailyRegister = [&accounting](DayEndFigures figures) {
        return accounting.insertDailyRegister(std::move(figures));
    };
    // This lambda is itself a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. products is therefore used only before the co_await; a use after it would
    // need the function object to be still alive.
    context.readCompanyInfo = [&products]() -> QCoro::Task<std::optional<QVariantMap>> {
        auto reading = products.getCompanyInfo();
        co_return co_await reading;
    };
    context.readUser = [&database](qint64 userId) -> QCoro::Task<std::optional<QVariantMap>> {
        auto reading = auth::getUserById(database, userId);
        co_return co_await reading;
    };
    context.printerEnabled = [&hardware] { return hardware.isPrinterEnabled(); };
    context.printZReport = [&hardware](ShiftRecord shift, devices::ZReportHeader header) {
        return hardware.printer().printZReport(std::move(shift), std::move(header));
    };
}

// Looks the shift up anew and brings the cached id into line. Without a signed-in user, or when
// the screen went during the lookup, the cached id is returned unchanged.
QCoro::Task<std::optional<qint64>> refreshCurrentShift(ZReportRunContext context)
{
    const std::optional<qint64> userId = context.signedInUserId ? context.signedInUserId() : std::nullopt;
    if (!userId)
        co_return context.currentShiftId;
    auto finding = context.findOpenShift(*userId);
    const std::optional<QVariantMap> row = co_await finding;
    if (!shown(context))
        co_return context.currentShiftId;
    std::optional<qint64> shiftId;
    if (row) {
        const qint64 id = core::parseIntLoose(row->value(QStringLiteral("id")));
        if (id > 0)
            shiftId = id;
    }
    // Also called with nullopt, which clears a stale id when the lookup finds no open shift.
    if (context.setCurrentShiftId)
        context.setCurrentShiftId(shiftId);
    co_return shiftId;
}

DayEndFigures zReportDayEndFigures(const ShiftRecord& shift)
{
    DayEndFigures figures;
    figures.expectedCash = shift.drawerExpectedCash();
    // Without a counted amount the expected cash stands in, giving a difference of zero. Expected
    // 500 and counted 480 are passed on as 500 and 480.
    figures.actualCash = shift.actualCash.value_or(figures.expectedCash);
    figures.expectedBank = shift.cardSales;
    // Card takings are not counted by hand, so both bank figures are the card sales and never
    // differ.
    figures.actualBank = shift.cardSales;
    figures.note = QStringLiteral("POS Z Raporu — vardiya #") + QString::number(shift.id);
    return figures;
}

devices::ZReportHeader zReportHeader(const std::optional<QVariantMap>& company,
    const std::optional<QVariantMap>& cashier, const std::optional<QString>& branchName)
{
    devices::ZReportHeader header;
    header.branch = branchName.value_or(QStringLiteral("Ana Hesap"));
    header.cashierName = textField(cashier, "full_name");
    header.address = textField(company, "address");
    header.phone = textField(company, "phone");
    header.taxNo = textField(company, "tax_no");
    header.businessName = textField(company, "my_company_name").value_or(QStringLiteral("Tarvo"));
    return header;
}

// The sign is told by the wording and the amount is shown without it: -12.5 reads as a shortage of
// 12.5. Zero falls on the surplus side.
QString shiftDifferenceText(double difference)
{
    if (difference >= 0)
        return QStringLiteral("Kasa Fazlası: ") + core::formatLiraPlain(difference);
    return QStringLiteral("Kasa Açığı: ") + core::formatLiraPlain(std::abs(difference));
}

// printed matters only while printingOn is true. The difference changes the text but not the
// colour, whereas an unsaved day-end row overrides whichever colour was chosen.
ZReportMessage zReportMessage(bool printingOn, bool printed, double difference, bool dayEndSaved)
{
    ZReportMessage message;
    if (!printingOn) {
        message = { QStringLiteral("Vardiya kapatıldı (termal yazıcı devre dışı). "), core::colors::success };
    } else if (printed) {
        message = { QStringLiteral("Vardiya kapatıldı ve Z Raporu yazdırıldı. "), core::colors::success };
    } else {
        message = { QStringLiteral("Vardiya kapatıldı ancak Z Raporu yazdırılamadı. "), core::colors::warning };
    }
    message.text += shiftDifferenceText(difference);
    if (!dayEndSaved) {
        // A lost day-end row leaves the accounting period open: it must not read as a clean close.
        message.text += QStringLiteral("\nGün sonu kaydedilemedi!");
        message.color = core::colors::error;
    }
    return message;
}

// The context is taken by value, so its callbacks survive each suspension even if the caller's
// copy goes.
QCoro::Task<ZReportRunResult> runZReport(ZReportRunContext context)
{
    ZReportRunResult result;
    auto refreshing = refreshCurrentShift(context);
    const std::optional<qint64> shiftId = co_await refreshing;
    if (!shiftId) {
        result.outcome = ZReportOutcome::noOpenShift;
        if (shown(context)) {
            tell(context, QStringLiteral("Açık vardiya bulunamadı. Önce kasayı açın."), core::colors::warning);
            // Offers to open a shift, but the run still ends as noOpenShift; a shift opened here
            // is not closed by this run.
            if (context.ensureOpenShift) {
                auto opening = context.ensureOpenShift();
                co_await opening;
            }
        }
        co_return result;
    }

    auto kept = std::make_shared<ZReportKeptClose>();
    // Copies the callback and the id instead of referring to this frame, since the dialog may hold
    // the function on its own.
    CloseShiftWrite close = [kept, closeShift = context.closeShift, id = *shiftId](double counted) {
        return keepZReportClose(kept, closeShift, id, counted);
    };
    std::optional<ShiftRecord> shift;
    if (context.showCloseRegisterDialog) {
        auto closing = context.showCloseRegisterDialog(*shiftId, std::move(close));
        shift = co_await closing;
    }
    if (!shift && kept->started) {
        // The dialog went while its close was being written, or was left after a failed one: the
        // write decides whether the shift is closed.
        const QFuture<std::optional<ShiftRecord>> answer = kept->answer;
        // A write still under way is waited for; one that already failed gives its null at once
        // and ends as cancelled below.
        shift = co_await answer;
    }
    if (!shift) {
        result.outcome = ZReportOutcome::cancelled;
        co_return result;
    }
    result.outcome = ZReportOutcome::closed;
    result.shift = shift;

    // The shift is closed now: its day-end row and its print must not depend on the screen.
    auto writing = context.insertDailyRegister(zReportDayEndFigures(*shift));
    result.dayEndRowId = co_await writing;
    if (shown(context) && context.setCurrentShiftId)
        context.setCurrentShiftId(std::nullopt);

    // Read even when printing is off. A missing row does not stop the run; it only leaves header
    // fields empty or at their defaults.
    auto readingCompany = context.readCompanyInfo();
    const std::optional<QVariantMap> company = co_await readingCompany;
    auto readingUser = context.readUser(shift->userId);
    const std::optional<QVariantMap> cashier = co_await readingUser;

    const bool printingOn = context.printerEnabled && context.printerEnabled();
    if (printingOn) {
        std::optional<QString> branchName;
        if (context.activeBranchName) {
            auto naming = context.activeBranchName();
            branchName = co_await naming;
        }
        auto printing = context.printZReport(*shift, zReportHeader(company, cashier, branchName));
        result.printed = co_await printing;
    }

    // Asked again after the awaits above, as the screen may have been left meanwhile. A day-end
    // row id of zero or less is reported as not saved.
    if (shown(context)) {
        const ZReportMessage message
            = zReportMessage(printingOn, result.printed, shiftDifference(*shift), result.dayEndRowId > 0);
        tell(context, message.text, message.color);
    }
    co_return result;
}

// The user map and the callback are taken by value, so they last through the wait. An id that is
// not positive ends with nullopt and no lookup.
QCoro::Task<std::optional<QVariantMap>> loadOpenShiftStatus(
    QVariantMap signedInUser, std::function<QCoro::Task<std::optional<QVariantMap>>(qint64 userId)> findOpenShift)
{
    const qint64 userId = core::parseIntLoose(signedInUser.value(QStringLiteral("id")));
    if (userId <= 0)
        co_return std::nullopt;
    auto finding = findOpenShift(userId);
    co_return co_await finding;
}

OpenShiftStatusFigures openShiftStatusFigures(const QVariantMap& shiftRow)
{
    const QVariant start = shiftRow.value(QStringLiteral("start_time"));
    OpenShiftStatusFigures figures;
    figures.startText = core::formatShortDateTime(start.isNull() ? std::nullopt : std::optional<QString>(start.toString()));
    figures.openingBalance = core::parseDoubleLoose(shiftRow.value(QStringLiteral("opening_balance")));
    figures.cashSales = core::parseDoubleLoose(shiftRow.value(QStringLiteral("cash_sales")));
    figures.cardSales = core::parseDoubleLoose(shiftRow.value(QStringLiteral("card_sales")));
    const double returns = core::parseDoubleLoose(shiftRow.value(QStringLiteral("return_amount")));
    figures.cashIn = core::parseDoubleLoose(shiftRow.value(QStringLiteral("cash_in")));
    figures.cashOut = core::parseDoubleLoose(shiftRow.value(QStringLiteral("cash_out")));
    // Card sales stay out because they never reach the drawer. Opening 100, cash sales 250.50,
    // returns 20, cash in 30 and cash out 10 give 350.50; rounding clears the binary residue of
    // the sum.
    figures.expectedCash
        = core::roundToKurus(figures.openingBalance + figures.cashSales - returns + figures.cashIn - figures.cashOut);
    return figures;
}

} // namespace tarvo::cashregister
