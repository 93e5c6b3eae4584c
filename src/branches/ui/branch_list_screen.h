#pragma once

#include "branches/branch_record.h"
#include "branches/ui/branch_screen_services.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QAbstractButton;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::branches::ui {

class BranchOverviewBanner;

// The four editable texts of one branch row. They live as long as their branch is listed, so typed but
// unsaved text survives every reload of the list.
struct BranchEditRow {
    QLineEdit* name = nullptr;
    QLineEdit* managerEmail = nullptr;
    QLineEdit* authorizedPerson = nullptr;
    QLineEdit* phone = nullptr;
};

// What one drawn row shows; rebuilt with the table.
struct BranchRowView {
    QWidget* widget = nullptr;
    bool tinted = false;
    core::KitLabel* linkedRegister = nullptr;
    core::KitLabel* thisDevice = nullptr; // the main branch's "Bu cihaz"
    core::KitButton* link = nullptr; // "Kasa Bağla" / "Değiştir"
    core::KitButton* invite = nullptr;
    core::KitButton* save = nullptr;
    core::KitButton* remove = nullptr;
    core::KitButton* switchTo = nullptr;
    QWidget* homeIcon = nullptr;
};

// "Şubeleriniz": one editable row per branch with save, delete, switch and manager invite, the register
// link of a branch, this register's link code, the network sync and a new branch. Redraws on every
// change of the branch service.
class BranchListScreen : public QWidget {
    Q_OBJECT
public:
    explicit BranchListScreen(BranchScreenServices services, QWidget* parent = nullptr);
    ~BranchListScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isSyncing() const { return m_syncing; }
    const QString& deviceCode() const { return m_deviceCode; }

    core::KitButton* backButton() const { return m_back; }
    core::KitButton* linkCodeButton() const { return m_linkCode; } // null without a cloud
    core::KitButton* syncButton() const { return m_sync; } // null without a cloud
    core::KitButton* newBranchButton() const { return m_newBranch; }
    BranchOverviewBanner* banner() const { return m_banner; }
    QWidget* emptyPlaceholder() const { return m_placeholder; }
    const BranchEditRow* editRow(qint64 branchId) const;
    const BranchRowView* rowView(qint64 branchId) const;
    // Branch ids in the order their rows stand.
    QList<qint64> rowOrder() const { return m_order; }

    QCoro::Task<> reloadBranchListScreen();

signals:
    void backRequested();

private:
    void redraw();
    void syncBranchEditRows();
    void parkEditRows();
    void updateButtons();
    std::optional<BranchRecord> branchById(qint64 id) const;
    QWidget* buildRow(const BranchRecord& branch, bool active, QWidget* parent);

    QCoro::Task<> addBranchAction();
    QCoro::Task<> saveBranchAction(qint64 id);
    QCoro::Task<> deleteBranchAction(qint64 id);
    QCoro::Task<> inviteBranchManagerAction(qint64 id);
    QCoro::Task<> linkRegisterAction(qint64 id);
    QCoro::Task<> showLinkCodeAction();
    QCoro::Task<> syncBranchNetworkAction();

    BranchScreenServices m_services;
    bool m_loading = true;
    bool m_loadedOnce = false;
    bool m_saving = false;
    bool m_syncing = false;
    QString m_deviceCode;
    QMap<qint64, BranchEditRow> m_editRows;
    QMap<qint64, BranchRowView> m_rows;
    QList<qint64> m_order;

    core::KitButton* m_back = nullptr;
    core::KitButton* m_linkCode = nullptr;
    core::KitButton* m_sync = nullptr;
    core::KitButton* m_newBranch = nullptr;
    QWidget* m_syncSpinner = nullptr;
    QWidget* m_fieldPark = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    BranchOverviewBanner* m_banner = nullptr;
    QWidget* m_placeholder = nullptr;
};

} // namespace tarvo::branches::ui
