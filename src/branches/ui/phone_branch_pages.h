#pragma once

#include "branches/franchise_operations.h"
#include "branches/ui/branch_screen_services.h"
#include "branches/ui/franchise_actions.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
#include <QStackedWidget>

namespace tarvo::core {
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::branches::ui {

// "Şubeler" of the phone layout: today's revenue of the branches on this register and, with a branch
// network in the cloud, its registers; the way into the branch list and a new branch. It needs the
// signed-in user's valid staff session: without one it loads nothing and hands the page back to the
// staff sign-in.
class CentralPanelScreen : public QWidget {
    Q_OBJECT
public:
    CentralPanelScreen(BranchScreenServices services, QVariantMap user, std::function<void(QWidget* page)> showStaffSignIn,
        QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool sentToSignIn() const { return m_sentToSignIn; }
    const BranchPanelFigures& figures() const { return m_figures; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::KitButton* manageButton() const { return m_manage; }
    core::KitButton* newBranchButton() const { return m_newBranch; }
    // Every text the page shows now, top to bottom.
    QStringList shownTexts() const;

    QCoro::Task<> loadCentralPanel();

private:
    void redraw();
    QCoro::Task<> addBranchAction();
    void openBranchList();

    BranchScreenServices m_services;
    QVariantMap m_user;
    std::function<void(QWidget*)> m_showStaffSignIn;
    bool m_loading = true;
    bool m_sentToSignIn = false;
    BranchPanelFigures m_figures;
    core::MobilePageScaffold* m_scaffold = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_content = nullptr;
    core::KitButton* m_manage = nullptr;
    core::KitButton* m_newBranch = nullptr;
};

// "Franchise Paneli" of the phone layout for the signed-in user: the head-office view (all branches,
// the cloud network, the central catalogue and the pending transfers with approval), or a branch
// manager's view of the manager's own branch.
class MobileBranchesScreen : public QWidget {
    Q_OBJECT
public:
    MobileBranchesScreen(BranchScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<qint64> fixedBranch() const { return m_fixedBranch; }
    const BranchPanelFigures& figures() const { return m_figures; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    QWidget* syncAction() const { return m_syncAction; } // null on the branch view or without a cloud
    core::KitLabel* headerFigure() const { return m_figure; }
    core::KitLabel* onlineLine() const { return m_online; }
    QStringList shownTexts() const;
    core::KitButton* button(const QString& text) const;
    QList<core::KitButton*> approveButtons() const;

    QCoro::Task<> loadFranchisePanel();
    QCoro::Task<> syncFromFranchisePanel();
    QCoro::Task<> catalogAction(CatalogAction action);
    QCoro::Task<> createTransferAction();
    QCoro::Task<> approveTransferAction(qint64 transferId);

private:
    void redraw();
    void updateHeader();
    void setBusy(bool busy);
    bool mayManage() const;
    QString branchName(qint64 id) const;

    BranchScreenServices m_services;
    QVariantMap m_user;
    std::optional<qint64> m_fixedBranch;
    bool m_loading = true;
    bool m_busy = false;
    BranchPanelFigures m_figures;
    core::MobilePageScaffold* m_scaffold = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_content = nullptr;
    QStackedWidget* m_syncAction = nullptr;
    core::KitLabel* m_figure = nullptr;
    core::KitLabel* m_online = nullptr;
    QList<core::KitButton*> m_busyButtons;
    QList<core::KitButton*> m_approveButtons;
};

} // namespace tarvo::branches::ui
