#pragma once

#include "settings/business_profile.h"

#include <QCoroTask>
#include <QWidget>

class QComboBox;

namespace tarvo::core {
class KitButton;
class KitIconView;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::settings::ui {

// The light blue panel that says what an operation mode switches on.
class OperationModeHint : public QWidget {
    Q_OBJECT
public:
    explicit OperationModeHint(core::BusinessOperationMode mode, QWidget* parent = nullptr);
    static QString textFor(core::BusinessOperationMode mode);
    void setMode(core::BusinessOperationMode mode);
    core::KitLabel* textLabel() const { return m_text; }

private:
    core::KitLabel* m_text;
};

// "İşletme Profili" on the settings page: sector, sector profile and, in the general sector, the
// operation mode, one at a time through the business profile's setters. It keeps no state of its
// own: every change of the profile, made here or elsewhere, redraws it.
class BusinessProfileCard : public QWidget {
    Q_OBJECT
public:
    // The profile must outlive the card.
    explicit BusinessProfileCard(BusinessProfile& profile, QWidget* parent = nullptr);

    QComboBox* sectorList() const { return m_sectors; }
    QComboBox* profileList() const { return m_profiles; }
    core::KitLabel* profileCaption() const { return m_profileCaption; }
    core::KitLabel* profileHint() const { return m_profileHint; }
    QWidget* modeSelector() const { return m_modeArea; }
    core::KitButton* retailButton() const { return m_retail; }
    core::KitButton* restaurantButton() const { return m_restaurant; }
    OperationModeHint* modeHint() const { return m_hint; }
    QWidget* textileWarning() const { return m_textileWarning; }
    QString headerIconName() const;

    // The handlers of the three controls; choosing what the card shows does nothing.
    QCoro::Task<> onBusinessSectorSelected(BusinessSector sector);
    QCoro::Task<> onSectorProfileSelected(BusinessSectorProfile profile);
    QCoro::Task<> onOperationModeSelected(core::BusinessOperationMode mode);

private:
    void redraw();
    // The 4-second message after a change; a failed or refused write in red.
    void report(SettingsWrite outcome, const QString& doneText);

    BusinessProfile& m_profile;
    core::KitIconView* m_icon = nullptr;
    QComboBox* m_sectors = nullptr;
    core::KitLabel* m_profileCaption = nullptr;
    core::KitLabel* m_profileHint = nullptr;
    QComboBox* m_profiles = nullptr;
    QWidget* m_modeArea = nullptr;
    core::KitButton* m_retail = nullptr;
    core::KitButton* m_restaurant = nullptr;
    OperationModeHint* m_hint = nullptr;
    QWidget* m_textileWarning = nullptr;
};

inline const QString kSettingWriteFailedText = QStringLiteral("Ayar kaydedilemedi.");

} // namespace tarvo::settings::ui
