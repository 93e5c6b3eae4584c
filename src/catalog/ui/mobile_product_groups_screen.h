#pragma once

#include "catalog/products_screen_state.h"
#include "core/ui/mobile_page_stack.h"

namespace tarvo::core {
class HeaderActionButton;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::catalog {
class CategoryService;
}

namespace tarvo::catalog::ui {

class CategoryManagementPanel;

// "Ürün Grupları": the category panel on the phone, with its own add action in the page header.
class MobileProductGroupsScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    MobileProductGroupsScreen(CategoryService& categories, CatalogWriteCheck mayWrite, QWidget* parent = nullptr);

    CategoryManagementPanel* panel() const { return m_panel; }
    core::HeaderActionButton* addAction() const { return m_add; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }

private:
    CategoryManagementPanel* m_panel;
    core::HeaderActionButton* m_add;
    core::MobilePageScaffold* m_scaffold;
};

} // namespace tarvo::catalog::ui
