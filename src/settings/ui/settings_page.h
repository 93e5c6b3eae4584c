#pragma once

#include "devices/hardware_settings_form.h"
#include "devices/ui/receipt_header_card.h"
#include "settings/operational_status.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;

namespace tarvo::core {
class BranchSummarySource;
class PosPreferences;
} // namespace tarvo::core

namespace tarvo::platform {
class FileOpener;
}

namespace tarvo::devices {
class CustomerDisplayAdsCard;
class HardwareFormButtons;
class LiveStatusCard;
class PaymentTerminalCard;
class TerminalIntegrationCard;
class TerminalProtocolCard;
class ThermalPrinterCard;
} // namespace tarvo::devices

namespace tarvo::settings {
class BusinessProfile;
class PosExperience;
} // namespace tarvo::settings

namespace tarvo::settings::ui {

class BusinessProfileCard;
class OperationalStatusCard;
class PosExperienceCard;

// The cards of the settings page, in the order they stand.
enum class SettingsCard {
    cloudAccount,
    branches,
    franchise,
    productCategories,
    businessProfile,
    modifierManagement,
    adminSecurity,
    dataTransfer,
    operationalStatus,
    dataFlow,
    backup,
    hardwareShortcut,
    liveStatus,
    posExperience,
    receiptHeader,
    integratorSettings,
    thermalPrinter,
    paymentTerminal,
    terminalProtocol,
    customerDisplayAds,
    updateSection,
    buttonRow,
};

// What the hardware cards of the page work with.
struct SettingsHardwareServices {
    devices::HardwareFormServices form;
    devices::ReceiptHeaderServices header;
    platform::FileOpener* opener = nullptr; // the shortcut card dials the setup service with it
    QString supportPhone;
};

// What the settings page is made of. A card whose factory or service is not given is left out; the
// others keep their order. Pointers must outlive the page.
struct SettingsPageServices {
    using CardFactory = std::function<QWidget*(QWidget* parent)>;

    SettingsHardwareServices hardware;
    bool cloudConfigured = false;
    CardFactory cloudAccount; // shown only with the cloud configured
    core::BranchSummarySource* branches = nullptr;
    CardFactory franchise;
    CardFactory productCategories;
    BusinessProfile* businessProfile = nullptr;
    CardFactory modifierManagement;
    CardFactory adminSecurity; // made for the signed-in user
    CardFactory dataTransfer;
    OperationalStatusSources status;
    CardFactory dataFlow;
    CardFactory backup;
    core::PosPreferences* posPreferences = nullptr;
    PosExperience* posExperience = nullptr;
    CardFactory integratorSettings;
    CardFactory updateSection;
};

// "Ayarlar": the settings cards of every subsystem in one long list under a fixed header, and the
// hardware form that the printer, terminal and advert cards edit, saved and reloaded by the button
// row. While the hardware form loads, a progress indicator stands in for the whole list.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 400;

    explicit SettingsPage(SettingsPageServices services, QWidget* parent = nullptr);

    devices::HardwareSettingsForm& form() { return *m_form; }
    bool showsCards() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    // The cards top to bottom, each with what it is.
    const QList<std::pair<SettingsCard, QWidget*>>& cardList() const { return m_cards; }
    QList<SettingsCard> cardKinds() const;
    QList<QWidget*> cards() const;
    QWidget* card(SettingsCard kind) const;

    devices::TerminalIntegrationCard* integrationCard() const;
    devices::LiveStatusCard* liveStatusCard() const;
    devices::ReceiptHeaderCard* receiptHeaderCard() const;
    devices::ThermalPrinterCard* printerCard() const;
    devices::PaymentTerminalCard* terminalCard() const;
    devices::TerminalProtocolCard* protocolCard() const;
    devices::CustomerDisplayAdsCard* adsCard() const;
    devices::HardwareFormButtons* buttons() const;
    BusinessProfileCard* businessProfileCard() const;
    OperationalStatusCard* statusCard() const;
    PosExperienceCard* posExperienceCard() const;

    // Scrolls until the terminal card's top stands at a tenth of the visible height; nothing when the
    // card is not on screen.
    void scrollToTerminalCard();
    QPropertyAnimation* scrollAnimation() const { return m_scrollAnimation; }

private:
    void addCard(SettingsCard kind, QWidget* card);
    void syncLoading();

    devices::HardwareSettingsForm* m_form;
    QStackedLayout* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QList<std::pair<SettingsCard, QWidget*>> m_cards;
    QPropertyAnimation* m_scrollAnimation = nullptr;
};

} // namespace tarvo::settings::ui
