#pragma once

#include "settings/business_profile.h"

#include <QCoroTask>
#include <QPointer>
#include <QStackedLayout>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace tarvo::core {
class KitButton;
class SectorProfileTile;
} // namespace tarvo::core

namespace tarvo::settings::ui {

// "İşletme Tipinizi Seçin": the business types by section; "Devam Et" stores the chosen one. The done
// callback runs once the choice is stored, never after the screen has gone.
class BusinessTypeSelectionScreen : public QWidget {
    Q_OBJECT
public:
    BusinessTypeSelectionScreen(BusinessProfile& profile, QVariantMap user, std::function<void()> done,
        QWidget* parent = nullptr);

    BusinessSetupProfile selected() const { return m_selected; }
    void select(BusinessSetupProfile setupProfile);
    bool isSaving() const { return m_saving; }
    const QList<core::SectorProfileTile*>& tiles() const { return m_tiles; }
    core::KitButton* continueButton() const { return m_continue; }

    QCoro::Task<> completeBusinessSetupStep();

private:
    void rebuildTiles();
    void showSaving(bool saving);

    BusinessProfile& m_profile;
    QVariantMap m_user;
    std::function<void()> m_done;
    BusinessSetupProfile m_selected = BusinessSetupProfile::market;
    bool m_saving = false;
    QWidget* m_tileArea = nullptr;
    QList<core::SectorProfileTile*> m_tiles;
    core::KitButton* m_continue = nullptr;
    QWidget* m_spinner = nullptr;
};

// Stands between a sign-in and the signed-in home: while the check runs a progress ring, then the
// business-type setup for an administrator whose business has no type yet, else the home at once.
class BusinessTypeGate : public QWidget {
    Q_OBJECT
public:
    using HomeFactory = std::function<QWidget*(const QVariantMap& user, QWidget* parent)>;

    // loadPairingSettings: brings the cloud pairing settings up to date before the check (none here
    // until the cloud pairing exists). The profile must outlive the gate.
    BusinessTypeGate(BusinessProfile& profile, QVariantMap user, HomeFactory home,
        std::function<QCoro::Task<>()> loadPairingSettings = {}, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool needsSetup() const { return m_needsSetup; }
    BusinessTypeSelectionScreen* selectionScreen() const { return m_selection; }
    QWidget* home() const { return m_home; }

private:
    QCoro::Task<> loadBusinessTypeGate();
    void showHome();

    BusinessProfile& m_profile;
    QVariantMap m_user;
    HomeFactory m_makeHome;
    std::function<QCoro::Task<>()> m_loadPairingSettings;
    bool m_loading = true;
    bool m_needsSetup = false;
    QStackedLayout* m_stack;
    QPointer<BusinessTypeSelectionScreen> m_selection;
    QPointer<QWidget> m_home;
};

} // namespace tarvo::settings::ui
