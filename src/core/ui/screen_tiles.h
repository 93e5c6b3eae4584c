#pragma once

#include "core/sector_profile_info.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"

#include <QVariantMap>

#include <functional>

namespace tarvo::core {

class KitLabel;
class KitIconView;

// A product of the restaurant table order picker: its name ("Ürün" when absent) and its price as a
// two-decimal number with " ₺" (0.00 when absent).
class ProductPickerRow : public DecoratedBox {
    Q_OBJECT
public:
    ProductPickerRow(const QVariantMap& product, std::function<void()> onTap, QWidget* parent = nullptr);
    KitLabel* nameLabel() const { return m_name; }
    KitLabel* priceLabel() const { return m_price; }

private:
    KitLabel* m_name;
    KitLabel* m_price;
};

// A payment choice of the table checkout.
class CheckoutActionButton : public KitButton {
    Q_OBJECT
public:
    CheckoutActionButton(const QString& label, const KitIcon& icon, const QColor& color, std::function<void()> onTap,
        QWidget* parent = nullptr);
};

// A heading of the business-type setup.
class SetupSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SetupSectionHeader(const QString& title, QWidget* parent = nullptr);
};

// One sector profile of the business-type setup; the whole card is the tap area.
class SectorProfileTile : public DecoratedBox {
    Q_OBJECT
public:
    SectorProfileTile(const SectorProfileInfo& profile, bool selected, std::function<void()> onTap,
        QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    KitIconView* checkMark() const { return m_check; }

private:
    bool m_selected;
    KitIconView* m_check = nullptr;
};

} // namespace tarvo::core
