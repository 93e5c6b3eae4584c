#pragma once

#include "devices/customer_display_link.h"
#include "devices/hardware_settings_store.h"
#include "platform/window_manager.h"
#include "sales/customer_display_payload.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

namespace tarvo::devices {

// What a sales screen gives its display controller.
struct CustomerDisplayScreen {
    std::function<bool()> cartHasLines;
    // The active cart's payload for the request (the adverts values are filled in by the controller).
    std::function<sales::CustomerDisplayPayload(const sales::CustomerDisplayRequest&)> buildPayload;
    std::function<QFuture<AdvertSettings>()> loadAdverts;
    // A message to the user: green when the display opened, orange when it did not.
    std::function<void(const QString& text, bool opened)> notify;
    core::KioskMode* kiosk = nullptr;
    // The connected displays; throws when they cannot be read.
    std::function<QList<platform::DisplayInfo>()> displays;
};

inline constexpr char kDisplayOpenedText[] = "Müşteri ekranı açıldı.";
inline constexpr char kDisplayKioskLeftText[] = " Çift ekran için kiosk modu kapatıldı.";
inline constexpr char kDisplayNotOpenedText[] = "Müşteri ekranı açılamadı. Kiosk modundan çıkıp tekrar deneyin.";

// One sales screen's side of the customer display: whether it is open, the state sends with their
// gating, and opening it. Owned by the screen; work still running when it goes is dropped.
class CustomerDisplayController final : public QObject {
    Q_OBJECT
public:
    CustomerDisplayController(CustomerDisplayLink& link, CustomerDisplayScreen screen, QObject* parent = nullptr);

    bool displayOpen() const { return m_displayOpen; }
    bool paymentInProgress() const { return m_paymentInProgress; }
    void setPaymentInProgress(bool inProgress) { m_paymentInProgress = inProgress; }
    int displaySendCounter() const { return m_sendCounter; }

    // Without a state the cart decides ("active" with lines, else "idle"), and nothing goes out while a
    // payment is in progress. A newer send supersedes one still reading the settings. Never throws.
    QCoro::Task<> sendCustomerDisplayState(std::optional<sales::DisplayState> state = std::nullopt,
        std::optional<QString> paymentType = std::nullopt, std::optional<QString> paymentMessage = std::nullopt,
        std::optional<double> changeAmount = std::nullopt);

    // The action button; silent suppresses the messages to the user.
    QCoro::Task<> openCustomerDisplay(bool silent = false);
    // After the screen's first frame (and its shift check): opens silently with two displays or more.
    QCoro::Task<> autoOpenCustomerDisplay();
    bool hasSecondDisplay() const;

signals:
    void displayOpenChanged(bool open);

private:
    void setDisplayOpen(bool open);

    CustomerDisplayLink& m_link;
    CustomerDisplayScreen m_screen;
    bool m_displayOpen = false;
    bool m_paymentInProgress = false;
    int m_sendCounter = 0;
};

} // namespace tarvo::devices
