/*
 * Puts the category panel, in its phone look, inside a scrolling page with a titled header. The
 * header's add button calls straight into the panel, and the back action closes the page with
 * false.
 */
#include "catalog/ui/mobile_product_groups_screen.h"

#include "catalog/ui/category_panel.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/mobile_page_stack.h"

#include <QScrollArea>

namespace tarvo::catalog::ui {

MobileProductGroupsScreen::MobileProductGroupsScreen(CategoryService& categories, CatalogWriteCheck mayWrite, QWidget* parent)
    : core::MobileStackPage(parent)
{
    // The page's own background shows behind the cards.
    QScrollArea* scroll = core::clearScrollArea(nullptr);
    m_panel = new CategoryManagementPanel(categories, std::move(mayWrite), nullptr, CategoryPanelLook::phone);
    m_panel->setContentsMargins(12, 12, 12, 16);
    core::setClearScrollContent(scroll, m_panel);

    // The fields are moved into the scaffold below, so title, body and actions must all be set
    // before that.
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Ürün Grupları");
    fields.body = scroll;
    CategoryManagementPanel* panel = m_panel;
    // nullopt hands the editor no category, which is the add case.
    m_add = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("add")),
        [panel] { panel->openCategoryEditor(std::nullopt); }, QStringLiteral("Kategori Ekle"));
    fields.actions = { m_add };
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
}

} // namespace tarvo::catalog::ui
