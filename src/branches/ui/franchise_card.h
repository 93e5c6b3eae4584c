#pragma once

#include "branches/ui/branch_screen_services.h"
#include "branches/ui/franchise_actions.h"
#include "core/ui/decorated_box.h"

#include <QCoroTask>

class QComboBox;
class QStackedLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::branches::ui {

// "Franchise Yönetimi" of the settings page: the catalogue and stock modes, chosen here and stored only
// by "Kaydet"; publishing or pulling the central catalogue as the chosen mode offers; the way into
// the franchise panel.
class FranchiseCard : public core::DecoratedBox {
    Q_OBJECT
public:
    explicit FranchiseCard(BranchScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    core::KitLabel* catalogModeLabel() const { return m_modeLabel; }
    QComboBox* catalogModeBox() const { return m_catalogMode; }
    QComboBox* stockModeBox() const { return m_stockMode; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* publishButton() const { return m_publish; }
    core::KitButton* pullButton() const { return m_pull; }
    core::KitButton* panelButton() const { return m_panel; }

    QCoro::Task<> reload();

private:
    void showChoice();
    void setBusy(bool busy);
    QCoro::Task<> saveAction();
    QCoro::Task<> catalogAction(CatalogAction action);

    BranchScreenServices m_services;
    bool m_loading = true;
    bool m_busy = false;
    qint64 m_version = 0;
    QStackedLayout* m_stack = nullptr;
    core::KitLabel* m_modeLabel = nullptr;
    QComboBox* m_catalogMode = nullptr;
    QComboBox* m_stockMode = nullptr;
    core::KitButton* m_save = nullptr;
    core::KitButton* m_publish = nullptr;
    core::KitButton* m_pull = nullptr;
    core::KitButton* m_panel = nullptr;
};

} // namespace tarvo::branches::ui
