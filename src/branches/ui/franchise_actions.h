#pragma once

#include "branches/branch_network.h"
#include "branches/franchise_operations.h"
#include "branches/ui/branch_screen_services.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace tarvo::branches::ui {

// Waits for one load of a panel's figures; an error is logged and gives empty figures, so the panel
// never stays loading.
QCoro::Task<BranchPanelFigures> figuresOrEmpty(QCoro::Task<BranchPanelFigures> loading);

enum class CatalogAction { publish, pull };

// Publishes or pulls the central catalogue.
QCoro::Task<CatalogSyncResult> runCatalogAction(BranchNetwork* network, CatalogAction action);
// A publish green with its version or red; a pull green or orange; a refused right always red.
void showCatalogOutcome(QWidget* screen, CatalogAction action, const CatalogSyncResult& result);

// What a screen says when a new transfer cannot start.
struct TransferRefusals {
    QString tooFewBranches;
    std::optional<QString> noProducts; // none: the dialog opens with an empty product list
};
// Asks for a new stock transfer and creates it, telling the screen the outcome while it is open; true
// once a transfer was created. A quantity that is no whole number above 0 ends it without a word.
QCoro::Task<bool> askAndCreateTransfer(QWidget* screen, BranchScreenServices services, TransferRefusals refusals);

// Completes a pending transfer and tells the screen with the given texts (a refused right in its own
// words); true when it was completed.
QCoro::Task<bool> approveTransfer(QWidget* screen, BranchScreenServices services, qint64 transferId, QString doneText, QString failedText);

} // namespace tarvo::branches::ui
