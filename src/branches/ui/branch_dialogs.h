#pragma once

#include "branches/branch_record.h"
#include "branches/branch_service.h"
#include "branches/branch_network.h"
#include "branches/ui/branch_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace tarvo::branches::ui {

// "Yeni Şube": the typed name after "Ekle", none after "İptal" or when the dialog went away.
QCoro::Task<std::optional<QString>> newBranchDialog(QWidget* parent);

// "Şubeyi Sil" with the question for that many sales; true only after "Sil".
QString deleteBranchQuestion(const QString& name, qint64 salesCount);
QCoro::Task<bool> confirmDeleteBranch(QWidget* parent, const QString& name, qint64 salesCount);

// "<branch> — Şube Yöneticisi": the account's user name and, for a new account, its temporary password.
void showManagerAccountDialog(QWidget* parent, const QString& branchName, const BranchManagerAccountResult& result);

// "<branch> — Kasa Bağla": the register code (trimmed, upper case) and the link code (trimmed) after
// "Bağla"; none after "İptal".
struct RegisterLinkAnswer {
    QString registerCode;
    QString linkCode;
};
QCoro::Task<std::optional<RegisterLinkAnswer>> registerLinkDialog(QWidget* parent, const BranchRecord& branch);

// "Kasa Bağlantı Kodu": the code for this register, with the expiry as the cloud sent it.
void showLinkCodeDialog(QWidget* parent, const QString& deviceCode, const LinkCodeResult& result);

// "Stok Transferi": source and target branch, product and the typed quantity (0 when it is no whole
// number) after "Oluştur"; none after "İptal".
struct TransferChoice {
    std::optional<qint64> fromBranchId;
    std::optional<qint64> toBranchId;
    std::optional<qint64> productId;
    double quantity = 0; // in the chosen product's unit
    QString quantityRefusal; // why the typed quantity was not taken; empty when it was
};
QCoro::Task<std::optional<TransferChoice>> stockTransferDialog(
    QWidget* parent, const QList<BranchRecord>& branches, const QList<ProductChoice>& products);

} // namespace tarvo::branches::ui
