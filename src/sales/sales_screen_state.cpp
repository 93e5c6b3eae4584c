/*
 * Runs the life of the sales screen and holds its flags, rights, open shift and customer list.
 * Starting launches the reloads and connects the scanner and change notifications; the shift and
 * the customer display follow after the first frame. Ending is final and cuts those connections.
 * Work that waits holds a guarded pointer and checks it, then isActive, before writing, because
 * the screen can be deleted or hidden meanwhile. Changes reach the widgets through redraw, which
 * emits changed().
 */
#include "sales/sales_screen_state.h"

#include "auth/right_keys.h"
#include "catalog/category_service.h"
#include "core/business_profile_source.h"
#include "core/record_reader.h"
#include "devices/barcode_scanner_service.h"
#include "devices/customer_display_controller.h"
#include "platform/log.h"
#include "register/shift_service.h"
#include "sales/pos_customers.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>

namespace tarvo::sales {

// Only stores the services; nothing is read or connected before startSalesScreen.
SalesScreenState::SalesScreenState(SalesScreenServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

SalesScreenState::~SalesScreenState()
{
    // Covers an owner that never ended the screen. The scanner service must still exist at this
    // point.
    endSalesScreen();
}

// --- lifecycle ---

void SalesScreenState::startSalesScreen()
{
    // An ended screen cannot be started again.
    if (m_started || m_ended)
        return;
    m_started = true;
    QPointer self(this);

    // Neither reload is awaited, so they overlap and the screen can appear before the data is
    // there.
    reloadSalesCatalog();
    reloadPosCustomers();
    m_services.ui.runAfterFrame([self] {
        if (self)
            self->finishSalesScreenEntry();
    });
    // Codes go to this screen until it ends or another screen takes the slot.
    m_services.scanner.setListener(
        [self](const QString& code) {
            // False reports that this screen did not take the code. True means it was handed on,
            // even if handleScannedBarcode then drops it because a lookup runs.
            if (!self || !self->isActive())
                return false;
            self->handleScannedBarcode(code);
            return true;
        },
        this);
    m_categoryConnection = connect(&m_services.categories, &catalog::CategoryService::categoriesChanged, this,
        &SalesScreenState::onCatalogSourceChanged);
    if (m_services.businessProfile)
        m_profileConnection = connect(m_services.businessProfile, &core::BusinessProfileSource::changed, this,
            &SalesScreenState::onCatalogSourceChanged);
    refreshTableOrders();
}

QCoro::Task<> SalesScreenState::finishSalesScreenEntry()
{
    QPointer self(this);
    if (!isActive())
        co_return;
    syncCartNoteFields();
    // Awaited, so the customer display opens only after the register dialog has been answered.
    auto ensuring = ensureOpenShift();
    co_await ensuring;
    if (!self || !self->isActive())
        co_return;
    if (m_display) {
        auto opening = m_display->autoOpenCustomerDisplay();
        co_await opening;
    }
}

void SalesScreenState::endSalesScreen()
{
    if (m_ended)
        return;
    // Set before the disconnects, so anything they set off already finds the screen ended.
    m_ended = true;
    disconnect(m_categoryConnection);
    disconnect(m_profileConnection);
    m_services.scanner.clearListener(this);
}

bool SalesScreenState::isActive() const
{
    // Ending is permanent, but hiding is not: handlers may write again once the UI is shown.
    return !m_ended && m_services.ui.isShown();
}

QCoro::Task<> SalesScreenState::refreshTableOrders()
{
    if (!m_services.refreshTableOrderCount)
        co_return;
    QPointer self(this);
    // The start does not await this task, so a failure is caught and logged here. The previous
    // count then stays.
    try {
        auto refreshing = m_services.refreshTableOrderCount();
        const int count = co_await refreshing;
        if (!self || !self->isActive())
            co_return;
        m_activeTableOrderCount = count;
        redraw();
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Masa siparişleri okunurken hata: "));
    }
}

void SalesScreenState::onTableOrdersChanged()
{
    if (!isActive())
        return;
    m_activeTableOrderCount = m_services.activeTableOrderCount ? m_services.activeTableOrderCount() : 0;
    redraw();
}

void SalesScreenState::onCatalogSourceChanged()
{
    if (isActive())
        reloadSalesCatalog();
}

// --- flags and rights ---

void SalesScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    redraw();
}

void SalesScreenState::setOpenShiftId(std::optional<qint64> id)
{
    // Redraws even when the id is unchanged, unlike the setters for busy and details.
    m_openShiftId = id;
    redraw();
}

void SalesScreenState::setDetailsExpanded(bool expanded)
{
    if (m_detailsExpanded == expanded)
        return;
    m_detailsExpanded = expanded;
    redraw();
}

bool SalesScreenState::allows(SalesRight right) const
{
    const auto& set = m_services.user.permissions;
    // There is no default branch; a value outside the enum falls through to the refusal at the
    // end.
    switch (right) {
    case SalesRight::Sell:
        return auth::permissionSetAllows(set, auth::kSalesModule, auth::kSellRight);
    case SalesRight::Discount:
        return auth::permissionSetAllows(set, auth::kSalesModule, auth::kDiscountRight);
    case SalesRight::ChangePrice:
        return auth::permissionSetAllows(set, auth::kSalesModule, auth::kChangePriceRight);
    case SalesRight::Refund:
        return auth::permissionSetAllows(set, auth::kSalesModule, auth::kRefundRight);
    case SalesRight::OnAccount:
        return auth::permissionSetAllows(set, auth::kSalesModule, auth::kSellOnCreditRight);
    case SalesRight::DayEnd:
        return auth::permissionSetAllows(set, auth::kAccountingModule, auth::kCloseDayRight);
    }
    return false;
}

bool SalesScreenState::showsAdjustmentRow() const
{
    return allows(SalesRight::Discount) || allows(SalesRight::ChangePrice) || allows(SalesRight::Refund);
}

// --- shift and customers ---

QCoro::Task<std::optional<qint64>> SalesScreenState::ensureOpenShift()
{
    QPointer self(this);
    const qint64 userId = m_services.user.id;
    // Without a user or a shown screen nothing is looked up, and the id already held is the
    // answer.
    if (userId <= 0 || !isActive())
        co_return m_openShiftId;
    auto finding = m_services.shifts.findOpenShift(userId);
    const std::optional<QVariantMap> shift = co_await finding;
    // The held id is a member, so it cannot be read once the object is gone.
    if (!self)
        co_return std::nullopt;
    if (!self->isActive())
        co_return m_openShiftId;
    if (shift) {
        setOpenShiftId(core::readInt(*shift, QStringLiteral("id")));
        co_return m_openShiftId;
    }
    // Reached only when the user has no open shift. A dialog closed without an answer stores
    // nothing, and the id held before is returned.
    auto opening = m_services.ui.openRegisterDialog(userId);
    const std::optional<qint64> opened = co_await opening;
    if (!self)
        co_return std::nullopt;
    if (opened && self->isActive())
        setOpenShiftId(*opened);
    co_return m_openShiftId;
}

QCoro::Task<> SalesScreenState::reloadPosCustomers()
{
    QPointer self(this);
    auto reading = listCustomers(m_services.database);
    QList<QVariantMap> customers = co_await reading;
    if (!self || !self->isActive())
        co_return;
    // Ids of the new list, to find carts whose customer has gone. With customers 3 and 5 read, a
    // cart set to 7 loses its customer, and this applies to all carts, not just the active one.
    QSet<qint64> ids;
    for (const QVariantMap& customer : customers)
        ids.insert(core::readInt(customer, QStringLiteral("id")));
    m_customers = std::move(customers);
    for (Cart& cart : m_carts) {
        if (cart.customerId && !ids.contains(*cart.customerId))
            cart.customerId.reset();
    }
    redraw();
}

// --- helpers ---

void SalesScreenState::redraw()
{
    // Silent after the end, so late work cannot make the widgets draw.
    if (!m_ended)
        emit changed();
}

core::PosPreferenceValues SalesScreenState::preferences() const
{
    return m_services.posPreferences ? m_services.posPreferences() : core::PosPreferenceValues {};
}

void SalesScreenState::showMessage(const QString& text, MessageKind kind)
{
    // Callers need not test for a hidden screen, but after a wait they must check their guarded
    // pointer first, as this is a member call.
    if (isActive())
        m_services.ui.showMessage(text, kind);
}

} // namespace tarvo::sales
