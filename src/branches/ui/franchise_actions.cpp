/*
 * Runs the catalogue exchange and the stock transfers of the franchise screens and turns their
 * outcomes into coloured messages. Catalogue work comes in two steps: runCatalogAction() needs no
 * screen, and its result is handed to showCatalogOutcome() afterwards. The transfer functions do
 * both themselves; since the screen may close during any wait, they hold it in a QPointer and test
 * it before showing the outcome. Their return value tells what was done even when nobody is left
 * to see a message.
 */
#include "branches/ui/franchise_actions.h"

#include "branches/branch_service.h"
#include "branches/franchise_operations.h"
#include "branches/ui/branch_dialogs.h"
#include "branches/ui/branch_widgets.h"
#include "core/refusals.h"
#include "platform/log.h"

#include <QPointer>
#include <QWidget>

namespace tarvo::branches::ui {

// Takes the task by value, so the coroutine owns it for as long as it waits. An exception ends in
// the handler, where it can still be logged, and the empty figures are returned after it.
QCoro::Task<BranchPanelFigures> figuresOrEmpty(QCoro::Task<BranchPanelFigures> loading)
{
    try {
        co_return co_await loading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şube paneli yüklenemedi: "));
    }
    co_return BranchPanelFigures {};
}

QCoro::Task<CatalogSyncResult> runCatalogAction(BranchNetwork* network, CatalogAction action)
{
    if (!network)
        co_return CatalogSyncResult {};
    if (action == CatalogAction::publish) {
        auto pushing = network->pushCentralCatalog();
        co_return co_await pushing;
    }
    auto pulling = network->pullCentralCatalog();
    co_return co_await pulling;
}

void showCatalogOutcome(QWidget* screen, CatalogAction action, const CatalogSyncResult& result)
{
    // Matters only for a pull, because a failed publish is red whatever the reason. A failed pull
    // without a message says "Katalog alınamadı." in orange; one that carries the text of the
    // missing right is red.
    const bool refused = result.message == core::kNoRightText;
    if (action == CatalogAction::publish) {
        if (result.ok)
            showBranchMessage(screen, QStringLiteral("Katalog yayınlandı (v%1).").arg(result.version), BranchMessageTone::success);
        else
            showBranchMessage(screen, result.message.value_or(QStringLiteral("Katalog gönderilemedi.")), BranchMessageTone::failure);
        return;
    }
    if (result.ok)
        showBranchMessage(screen, result.message.value_or(QStringLiteral("Katalog güncellendi.")), BranchMessageTone::success);
    else
        showBranchMessage(screen, result.message.value_or(QStringLiteral("Katalog alınamadı.")),
            refused ? BranchMessageTone::failure : BranchMessageTone::refusal);
}

QCoro::Task<bool> askAndCreateTransfer(QWidget* screen, BranchScreenServices services, TransferRefusals refusals)
{
    QPointer<QWidget> self(screen);
    BranchService* branches = services.branches;
    FranchiseOperations* franchise = services.franchise;
    if (!branches || !franchise)
        co_return false;
    const QList<BranchRecord> list = branches->listBranches();
    if (list.size() < 2) {
        showBranchMessage(screen, refusals.tooFewBranches, BranchMessageTone::refusal);
        co_return false;
    }
    // Without a product source the list stays empty, and the check below decides whether that
    // stops the transfer or the dialog opens anyway.
    QList<ProductChoice> products;
    if (services.listProducts) {
        auto listing = services.listProducts();
        products = co_await listing;
        if (!self)
            co_return false;
    }
    if (products.isEmpty() && refusals.noProducts) {
        showBranchMessage(screen, *refusals.noProducts, BranchMessageTone::refusal);
        co_return false;
    }
    auto asking = stockTransferDialog(screen, list, products);
    const std::optional<TransferChoice> choice = co_await asking;
    // A cancelled dialog or a missing branch or product ends quietly; this also guards the
    // dereferences below.
    if (!self || !choice || !choice->fromBranchId || !choice->toBranchId || !choice->productId)
        co_return false;
    // The dialog hands back its objection to the quantity as text; it is shown here before
    // anything is created.
    if (!choice->quantityRefusal.isEmpty()) {
        showBranchMessage(screen, choice->quantityRefusal, BranchMessageTone::refusal);
        co_return false;
    }
    auto creating = franchise->createStockTransfer(*choice->fromBranchId, *choice->productId, choice->quantity, *choice->toBranchId);
    const qint64 id = co_await creating;
    // The transfer may exist although the screen has closed, so the result still follows the id.
    if (!self)
        co_return id > 0;
    // The refusal has its own text and is tested ahead of the general failure. An id of 7 counts
    // as created, an id of 0 as failed.
    if (id == kTransferRefused)
        showBranchMessage(screen, core::kNoRightText, BranchMessageTone::failure);
    else if (id < 1)
        showBranchMessage(screen, QStringLiteral("Transfer oluşturulamadı."), BranchMessageTone::failure);
    else
        showBranchMessage(screen, QStringLiteral("Transfer oluşturuldu."), BranchMessageTone::success);
    co_return id > 0;
}

QCoro::Task<bool> approveTransfer(QWidget* screen, BranchScreenServices services, qint64 transferId, QString doneText, QString failedText)
{
    QPointer<QWidget> self(screen);
    BranchService* branches = services.branches;
    FranchiseOperations* franchise = services.franchise;
    if (!branches || !franchise)
        co_return false;
    auto completing = franchise->completeStockTransfer(transferId);
    const bool completed = co_await completing;
    bool permitted = true;
    if (!completed) {
        // Completing gives only yes or no, so the right is asked for after a failure, merely to
        // choose between the caller's text and the one for a missing right.
        auto permitting = branches->mayRunFranchiseActions();
        permitted = co_await permitting;
    }
    // One test after both waits is enough, since the screen is not touched between them.
    if (!self)
        co_return completed;
    if (completed)
        showBranchMessage(screen, doneText, BranchMessageTone::success);
    else
        showBranchMessage(screen, permitted ? failedText : core::kNoRightText, BranchMessageTone::failure);
    co_return completed;
}

} // namespace tarvo::branches::ui
