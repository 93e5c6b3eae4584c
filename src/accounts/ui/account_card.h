#pragma once

#include "accounts/cari_records.h"
#include "core/ui/decorated_box.h"

#include <functional>

class QToolButton;

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::accounts::ui {

// The colour of a balance's side: red for a debt, green for a credit, grey when settled.
QColor cariSideColor(const CariAccount& account);

// One current account as a card: its kind, name and phone, the balance without sign and the word
// that says who owes whom. Tapping the card opens the account; the edit and delete buttons are shown
// only for the actions given. Without showAmount the amount reads "—" and the word is left out.
class AccountCard : public core::DecoratedBox {
    Q_OBJECT
public:
    AccountCard(CariAccount account, std::function<void()> onTap, std::function<void()> onEdit,
        std::function<void()> onDelete, bool showAmount = true, QWidget* parent = nullptr);

    const CariAccount& account() const { return m_account; }
    core::KitLabel* nameLabel() const { return m_name; }
    core::KitLabel* kindLabel() const { return m_kind; }
    core::KitLabel* phoneLabel() const { return m_phone; } // null without a phone
    core::KitLabel* amountLabel() const { return m_amount; }
    core::KitLabel* sideLabel() const { return m_side; } // null without showAmount
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

private:
    CariAccount m_account;
    core::KitLabel* m_name = nullptr;
    core::KitLabel* m_kind = nullptr;
    core::KitLabel* m_phone = nullptr;
    core::KitLabel* m_amount = nullptr;
    core::KitLabel* m_side = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
};

} // namespace tarvo::accounts::ui
