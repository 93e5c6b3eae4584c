/*
 * Puts a white header above a tab bar and a stack of three pages, and uses the tab index directly
 * as the page index. All three pages are built in the constructor and stay alive as long as the
 * hub, so switching tabs changes which one is visible and keeps what was typed or filtered in the
 * others. Showing the movements page also starts a reload of it; the other two are just brought to
 * the front.
 */
#include "accounts/ui/company_hub_screen.h"

#include "accounts/ui/company_info_form.h"
#include "accounts/ui/supplier_movements_screen.h"
#include "accounts/ui/suppliers_screen.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

CompanyHubScreen::CompanyHubScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget paints its palette's window colour only when auto-fill is on, so both
    // settings are needed for the background.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, core::colors::fieldFill);
    setPalette(background);
    core::markAsPage(this);
    auto* column = core::makeColumn(this, 0);

    auto* header = new core::DecoratedBox({ Qt::white, 0, {}, 0, {} }, this);
    header->setContentsMargins(20, 14, 20, 14);
    auto* headerLine = core::makeRow(header, 12);
    headerLine->addWidget(core::makeIconBox(core::shellIcon(QStringLiteral("business"), 26, core::colors::primaryBlue), 26, core::colors::primaryBlue,
        core::colors::lightBlue, 12, 10, header));
    auto* titles = core::makeColumn(2);
    titles->addWidget(core::makeLabel(QStringLiteral("Firma Yönetimi"), 20, 800, core::colors::primaryBlue, 1, header));
    titles->addWidget(core::makeLabel(QStringLiteral("Tedarikçi, cari ve firma bilgileri"), 13, 400, core::colors::slateText, 2, header));
    headerLine->addLayout(titles, 1);
    column->addWidget(header);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #BBDEFB;"));
    column->addWidget(rule);

    // The order of these tabs must match the order in which pages are added to m_pages below: 0
    // suppliers, 1 movements, 2 own company details.
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->addTab(core::shellIcon(QStringLiteral("shipping"), 18, core::colors::primaryBlue).icon(18, core::colors::primaryBlue), QStringLiteral("Tedarikçiler"));
    m_tabs->addTab(core::KitIcon::named(QStringLiteral("receipt")).icon(18, core::colors::primaryBlue), QStringLiteral("Firma Hareketleri"));
    m_tabs->addTab(core::KitIcon::named(QStringLiteral("storefront")).icon(18, core::colors::primaryBlue),
        QStringLiteral("Kendi Firma Bilgilerim"));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 10px 18px; color: #757575; }"
                                         "QTabBar::tab:selected { color: #1565C0; border-bottom: 2px solid #1565C0; }"));
    column->addWidget(m_tabs);

    // The stack is the parent of every page and deletes them with itself; the member pointers only
    // refer to them.
    m_pages = new QStackedWidget(this);
    m_suppliers = new SuppliersScreen(services, user, m_pages);
    m_pages->addWidget(m_suppliers);
    m_movements = new SupplierMovementsScreen(services, m_pages);
    m_pages->addWidget(m_movements);
    m_companyInfo = new CompanyInfoForm(services, user, m_pages);
    m_pages->addWidget(m_companyInfo);
    column->addWidget(m_pages, 1);
    // Connected after the pages exist, because QTabBar already emits currentChanged when its first
    // tab is added, and m_movements would still be null then. The isLoading() test keeps a quick
    // switch back and forth from starting a second load over a running one.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        // Payments and invoices made on the other tabs show up at once.
        if (index == 1 && !m_movements->isLoading())
            m_movements->reloadSupplierMovements();
    });
    m_tabs->setCurrentIndex(0);
}

} // namespace tarvo::accounts::ui
