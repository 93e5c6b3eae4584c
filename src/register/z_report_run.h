#pragma once

#include "devices/z_report_page.h"
#include "register/accounting_store.h"
#include "register/shift_record.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::catalog {
class ProductStore;
}

namespace tarvo::devices {
class HardwareManager;
}

namespace tarvo::cashregister {

class AccountingService;
class ShiftService;

// Closes the run's shift with the counted cash: the closed shift, or nothing when the write failed.
using CloseShiftWrite = std::function<QCoro::Task<std::optional<ShiftRecord>>(double countedCash)>;

// What the day-end run uses of the sales screen and of the services. The screen's parts (signed-in
// user, shown flag, current shift, open-register step, close-register dialog, message bar, active
// branch) come from the screen; bindZReportServices fills the rest. Nothing in it may point into the
// screen without a check: the run goes on after the screen has gone.
struct ZReportRunContext {
    std::function<std::optional<qint64>()> signedInUserId;
    std::function<bool()> isShown;
    // The screen's current shift when the run starts.
    std::optional<qint64> currentShiftId;
    std::function<void(std::optional<qint64>)> setCurrentShiftId;
    std::function<QCoro::Task<>()> ensureOpenShift;
    // The closed shift, or nothing when the dialog was left without closing it or went away. The
    // dialog closes the shift through the given write, which the run keeps.
    std::function<QCoro::Task<std::optional<ShiftRecord>>(qint64 shiftId, CloseShiftWrite close)> showCloseRegisterDialog;
    std::function<void(const QString& text, const QColor& color)> showMessage;
    // The active branch's name; nothing when there is none.
    std::function<QCoro::Task<std::optional<QString>>()> activeBranchName;

    std::function<QCoro::Task<std::optional<QVariantMap>>(qint64 userId)> findOpenShift;
    std::function<QCoro::Task<std::optional<ShiftRecord>>(qint64 shiftId, double countedCash)> closeShift;
    // The new day-end row id, -1 on failure.
    std::function<QCoro::Task<qint64>(DayEndFigures)> insertDailyRegister;
    std::function<QCoro::Task<std::optional<QVariantMap>>()> readCompanyInfo;
    std::function<QCoro::Task<std::optional<QVariantMap>>(qint64 userId)> readUser;
    std::function<bool()> printerEnabled;
    std::function<QCoro::Task<bool>(ShiftRecord, devices::ZReportHeader)> printZReport;
};

// Closes the shift through the service and reads the closed row as a record; nothing when the close
// failed. The service must outlive the task.
QCoro::Task<std::optional<ShiftRecord>> closeShiftRecord(ShiftService* shifts, qint64 shiftId, double countedCash);

// The service side of the context. The references must outlive every run.
void bindZReportServices(ZReportRunContext& context, ShiftService& shifts, AccountingService& accounting,
    catalog::ProductStore& products, data::DatabaseService& database, devices::HardwareManager& hardware);

enum class ZReportOutcome {
    noOpenShift, // the open-register step ran instead
    cancelled, // the close-register dialog was left: nothing written
    closed,
};

struct ZReportRunResult {
    ZReportOutcome outcome = ZReportOutcome::cancelled;
    std::optional<ShiftRecord> shift;
    qint64 dayEndRowId = -1;
    bool printed = false;
};

// Sets the screen's current shift to the signed-in user's newest open shift, or to none, while the
// screen is shown; nothing happens for a user without an id. Gives the current shift after it: the
// one found, or the context's when the screen is no longer shown.
QCoro::Task<std::optional<qint64>> refreshCurrentShift(ZReportRunContext context);

// The day-end action: closes the current shift with the counted cash, writes the day-end row,
// prints the Z report when printing is on and tells the result. Once the close is being written the
// row and the print happen even when the screen (and its dialog) has gone meanwhile; only the
// screen's state and message are skipped then.
QCoro::Task<ZReportRunResult> runZReport(ZReportRunContext context);

// The day-end row of a closed shift: expected cash from the drawer's totals and moves, the count (or the
// expected cash when nothing was counted), the card takings as both bank figures.
DayEndFigures zReportDayEndFigures(const ShiftRecord& shift);

// The printed header from the company row, the cashier's users row and the active branch.
devices::ZReportHeader zReportHeader(const std::optional<QVariantMap>& company,
    const std::optional<QVariantMap>& cashier, const std::optional<QString>& branchName);

struct ZReportMessage {
    QString text;
    QColor color;
};
// "Kasa Fazlası: 0.00 ₺" for a difference of zero or more, else "Kasa Açığı: <absolute>".
QString shiftDifferenceText(double difference);
ZReportMessage zReportMessage(bool printingOn, bool printed, double difference, bool dayEndSaved);

// The signed-in user's open shift for a read-only status view: nothing when no shift is open or
// the user record has no id above 0.
QCoro::Task<std::optional<QVariantMap>> loadOpenShiftStatus(
    QVariantMap signedInUser, std::function<QCoro::Task<std::optional<QVariantMap>>(qint64 userId)> findOpenShift);

// The figures such a view shows of an open shift row.
struct OpenShiftStatusFigures {
    QString startText; // "05.03.2024 09:07"
    double openingBalance = 0;
    double cashSales = 0;
    double cardSales = 0;
    double cashIn = 0; // booked into the drawer so far (income, collections)
    double cashOut = 0; // booked out of it (expenses, supplier payments)
    double expectedCash = 0; // opening balance + cash sales − returns + cash in − cash out
};
OpenShiftStatusFigures openShiftStatusFigures(const QVariantMap& shiftRow);

} // namespace tarvo::cashregister
