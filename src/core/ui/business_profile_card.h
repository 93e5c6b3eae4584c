#pragma once

#include "core/ui/decorated_box.h"
#include "core/ui/screen_hooks.h"

namespace tarvo::core {

class BusinessProfileSource;
class KitLabel;

// A read-only summary of the business profile. It follows every change of the profile while it is
// open, and asks the profile to load when it has not yet. The profile must outlive the card.
class BusinessProfileCard : public DecoratedBox {
    Q_OBJECT
public:
    explicit BusinessProfileCard(BusinessProfileSource& profile, QWidget* parent = nullptr);

    KitLabel* modeValue() const { return m_mode; }
    KitLabel* sectorValue() const { return m_sector; }
    KitLabel* profileValue() const { return m_profile; }
    KitLabel* noteLabel() const { return m_note; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    BusinessProfileSource& m_source;
    KitLabel* m_mode;
    KitLabel* m_sector;
    KitLabel* m_profile;
    KitLabel* m_note;
    ScreenHooks m_hooks { this };
};

} // namespace tarvo::core
