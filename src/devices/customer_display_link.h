#pragma once

#include "platform/app_windows.h"
#include "sales/customer_display_sink.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo::core {
class KioskMode;
}

namespace tarvo::devices {

// The exact argument text of the customer display window.
inline constexpr char kCustomerDisplayWindowArgument[] = R"({"type":"customer_display"})";

// True when the text names the customer display: it contains the marker, or decodes as an object
// whose "type" is the marker (only possible through escapes). False for other text and non-JSON.
bool isCustomerDisplayWindowArgument(const QString& text);

struct CustomerDisplayTimings {
    std::chrono::milliseconds kioskPause { 300 };
    std::chrono::milliseconds showPause { 200 };
    std::chrono::milliseconds listInterval { 100 };
    int listRounds = 20;
};

// The main window's one customer display window, shared by every sales screen: where display messages
// go, and how it is re-shown, found or created. Use it from the UI thread; it outlives the screens.
class CustomerDisplayLink final : public sales::CustomerDisplaySink {
public:
    explicit CustomerDisplayLink(platform::AppWindows& windows, CustomerDisplayTimings timings = {});
    ~CustomerDisplayLink() override;

    // Posts without waiting; the outcome is logged.
    void postCustomerDisplayMessage(const QString& text) override;
    // Calls "update_cart" on the remembered window; does nothing without one. Never throws: a failure
    // is logged and the window stays remembered.
    QCoro::Task<> post(QString text);

    // Leaves kiosk mode, then re-shows the remembered window, or finds or creates one. True when a
    // display window is shown and remembered; never throws. False at once while another open runs.
    QCoro::Task<bool> showCustomerDisplayWindow(core::KioskMode* kiosk);

    const std::optional<platform::WindowDefinition>& rememberedWindow() const { return m_remembered; }
    bool isOpening() const { return m_opening; }

private:
    QCoro::Task<std::optional<platform::WindowDefinition>> findWindow();
    QCoro::Task<> waitForWindow(); // throws when the window is not listed in time
    QCoro::Task<bool> findOrCreate();

    platform::AppWindows& m_windows;
    CustomerDisplayTimings m_timings;
    std::optional<platform::WindowDefinition> m_remembered;
    bool m_opening = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace tarvo::devices
