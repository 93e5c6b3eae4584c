#pragma once

#include "settings/pos_experience.h"

#include <QCoroTask>
#include <QWidget>

class QSlider;

namespace tarvo::core {
class BusinessLogoView;
class KitButton;
class KitLabel;
class PosPreferences;
} // namespace tarvo::core

namespace tarvo::devices {
class FormSwitchRow;
}

namespace tarvo::settings::ui {

// "POS Deneyimi": automatic product creation, the scan beep, the on-screen keyboard, the text size and
// the business logo. Every change is stored at once through PosExperience; the card shows what the
// preferences hold and redraws on each of their changes, so a write that did not go through snaps
// the control back.
class PosExperienceCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallerPercent = 95;
    static constexpr int kResetPercent = 100;
    static constexpr int kLargerPercent = 115;

    // The preferences and the setters must outlive the card.
    PosExperienceCard(core::PosPreferences& preferences, PosExperience& experience, QWidget* parent = nullptr);

    devices::FormSwitchRow* autoAddSwitch() const { return m_autoAdd; }
    devices::FormSwitchRow* beepSwitch() const { return m_beep; }
    devices::FormSwitchRow* keyboardSwitch() const { return m_keyboard; }
    core::KitLabel* scaleValue() const { return m_scaleValue; }
    QSlider* scaleSlider() const { return m_slider; }
    core::KitButton* smallerButton() const { return m_smaller; }
    core::KitButton* resetButton() const { return m_reset; }
    core::KitButton* largerButton() const { return m_larger; }
    core::BusinessLogoView* logoView() const { return m_logo; }
    core::KitButton* chooseLogoButton() const { return m_chooseLogo; }
    core::KitButton* removeLogoButton() const { return m_removeLogo; }

    QCoro::Task<> setFlag(PosFlag flag, bool value);
    // A slider position: rounded to the nearest percent, halves away from zero.
    QCoro::Task<> setScaleFromSlider(double position);
    QCoro::Task<> setScale(int percent);
    QCoro::Task<> chooseLogo();
    QCoro::Task<> removeLogo();

private:
    void redraw();
    // The red message of a write that did not go through; true when it went through.
    bool reportFailure(SettingsWrite outcome);

    core::PosPreferences& m_preferences;
    PosExperience& m_experience;
    devices::FormSwitchRow* m_autoAdd = nullptr;
    devices::FormSwitchRow* m_beep = nullptr;
    devices::FormSwitchRow* m_keyboard = nullptr;
    core::KitLabel* m_scaleValue = nullptr;
    QSlider* m_slider = nullptr;
    core::KitButton* m_smaller = nullptr;
    core::KitButton* m_reset = nullptr;
    core::KitButton* m_larger = nullptr;
    core::BusinessLogoView* m_logo = nullptr;
    core::KitButton* m_chooseLogo = nullptr;
    core::KitButton* m_removeLogo = nullptr;
};

} // namespace tarvo::settings::ui
