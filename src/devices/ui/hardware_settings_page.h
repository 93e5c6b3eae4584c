#pragma once

#include "devices/hardware_settings_form.h"
#include "devices/ui/hardware_form_cards.h"
#include "devices/ui/receipt_header_card.h"

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;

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

struct HardwareSettingsPageServices {
    HardwareFormServices form;
    ReceiptHeaderServices header;
    platform::FileOpener* opener = nullptr;
    QString supportPhone;
};

// The hardware block of the settings: the terminal information, the live status, the receipt header,
// the printer, terminal and protocol cards, the customer display adverts and the save and reload
// buttons, over one hardware form. While the form loads, a progress indicator stands in for the cards.
class HardwareSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 400;

    explicit HardwareSettingsPage(HardwareSettingsPageServices services, QWidget* parent = nullptr);

    HardwareSettingsForm& form() { return *m_form; }
    bool showsCards() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    TerminalIntegrationCard* integrationCard() const { return m_integration; }
    LiveStatusCard* liveStatusCard() const { return m_live; }
    ReceiptHeaderCard* receiptHeaderCard() const { return m_header; }
    ThermalPrinterCard* printerCard() const { return m_printer; }
    PaymentTerminalCard* terminalCard() const { return m_terminal; }
    TerminalProtocolCard* protocolCard() const { return m_protocol; }
    CustomerDisplayAdsCard* adsCard() const { return m_ads; }
    HardwareFormButtons* buttons() const { return m_buttons; }
    // The cards top to bottom.
    QList<QWidget*> cards() const;

    // Scrolls until the terminal card's top stands at a tenth of the visible height; nothing when the
    // card is not there.
    void scrollToTerminalCard();
    QPropertyAnimation* scrollAnimation() const { return m_scrollAnimation; }

private:
    void syncLoading();

    HardwareSettingsForm* m_form;
    QStackedLayout* m_stack;
    QScrollArea* m_scroll;
    QWidget* m_content;
    TerminalIntegrationCard* m_integration = nullptr;
    LiveStatusCard* m_live = nullptr;
    ReceiptHeaderCard* m_header = nullptr;
    ThermalPrinterCard* m_printer = nullptr;
    QPointer<PaymentTerminalCard> m_terminal;
    TerminalProtocolCard* m_protocol = nullptr;
    CustomerDisplayAdsCard* m_ads = nullptr;
    HardwareFormButtons* m_buttons = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
};

} // namespace tarvo::devices
