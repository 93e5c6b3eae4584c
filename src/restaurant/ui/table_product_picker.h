#pragma once

#include "core/ui/bottom_sheet_dialog.h"
#include "restaurant/qr_menu_records.h"
#include "restaurant/table_checkout_controller.h"
#include "restaurant/ui/restaurant_screen_services.h"

#include <QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tarvo::restaurant::ui {

// The table's product picker: the menu products under their categories, or those whose name holds
// the search text; a tap picks the product (its options first, when it has any).
class TableProductPicker : public core::BottomSheetDialog {
    Q_OBJECT
public:
    TableProductPicker(RestaurantScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<PickedProduct>& picked() const { return m_picked; }
    QCoro::Task<> load();
    QCoro::Task<> pickProduct(QVariantMap row);
    void setSearchText(const QString& text);

private:
    void redraw();
    QWidget* productRow(const QVariantMap& row);

    RestaurantScreenServices m_services;
    bool m_loading = true;
    QList<QVariantMap> m_products;
    MenuProductGroups m_groups;
    QStringList m_categories;
    std::optional<PickedProduct> m_picked;
    QLineEdit* m_search = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

QCoro::Task<std::optional<PickedProduct>> showTableProductPicker(QWidget* parent, RestaurantScreenServices services);

} // namespace tarvo::restaurant::ui
