#pragma once

#include "devices/customer_display_state.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace tarvo::platform {
class AppWindows;
}

namespace tarvo::devices::ui {

class AdCarousel;

inline constexpr char kCustomerDisplayTitle[] = "Müşteri Ekranı — Tarvo";

// The customer-facing screen: the welcome page or adverts while idle, the basket and its summary
// during a sale, a progress view while paying, and the success view with the change.
class CustomerDisplayWindow final : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayWindow(CustomerDisplayState& state,
        std::chrono::milliseconds adPageTime = std::chrono::seconds(5), QWidget* parent = nullptr);

    QString currentViewName() const { return m_viewName; }
    AdCarousel* carousel() const { return m_carousel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* buildIdleView();
    QWidget* buildBasketView();
    QWidget* buildPaymentView();
    QWidget* buildSuccessView();
    QWidget* carouselIn(QWidget* parent);

    CustomerDisplayState& m_state;
    AdCarousel* m_carousel = nullptr;
    QPointer<QWidget> m_view;
    QString m_viewName;
};

// The display screen's start: this window answers "update_cart" calls from now on.
void registerDisplayMessageHandler(platform::AppWindows& windows, CustomerDisplayState& state, QWidget* window);

// The display application's one page, answering the calls of the main window from now on.
QWidget* makeCustomerDisplayApp(platform::AppWindows& windows);

} // namespace tarvo::devices::ui
