#pragma once

#include "accounts/ui/supplier_screen_services.h"

#include <QVariantMap>
#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace tarvo::accounts::ui {

class CompanyInfoForm;
class SupplierMovementsScreen;
class SuppliersScreen;

// "Firma Yönetimi": the suppliers, all supplier movements and the business's own company details
// in three tabs, starting on the suppliers.
class CompanyHubScreen : public QWidget {
    Q_OBJECT
public:
    CompanyHubScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return m_tabs; }
    SuppliersScreen* suppliersTab() const { return m_suppliers; }
    SupplierMovementsScreen* movementsTab() const { return m_movements; }
    CompanyInfoForm* companyInfoTab() const { return m_companyInfo; }

private:
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    SuppliersScreen* m_suppliers = nullptr;
    SupplierMovementsScreen* m_movements = nullptr;
    CompanyInfoForm* m_companyInfo = nullptr;
};

} // namespace tarvo::accounts::ui
