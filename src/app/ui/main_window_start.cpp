#include "app/ui/main_window_start.h"

#include "app/app_context.h"
#include "app/modules.h"
#include "app/startup_sequence.h"
#include "app/ui/app_screens.h"
#include "app/ui/main_window_frame.h"
#include "core/layout_choice.h"
#include "devices/ui/customer_display_window.h"

#include <QPointer>

namespace tarvo::app::ui {

QCoro::Task<> startMainWindow(AppContext* context, MainWindowFrame* frame, QStringList arguments)
{
    QPointer<MainWindowFrame> window(frame);
    auto settling = core::settleLayoutChoice(context->preferences(), arguments);
    const core::LayoutChoice layout = co_await settling;
    if (!window)
        co_return;
    StartupSteps steps = startupSteps(*context);
    // The phone layout at every width sets no minimum: the window may be as narrow as a phone's.
    if (layout == core::LayoutChoice::phone)
        steps.minimumWindowSize = QSize();
    if (platform::AppWindows* windows = context->appWindows())
        steps.customerDisplay.createWindow = [windows] { return devices::ui::makeCustomerDisplayApp(*windows); };
    const CustomerDisplayApp display = steps.customerDisplay;
    const QSize minimum = steps.minimumWindowSize;
    auto starting = runStartupSteps(arguments, std::move(steps));
    const WindowKind kind = co_await starting;
    if (!window)
        co_return;
    if (kind == WindowKind::customerDisplay) {
        // The display window is placed on its own screen by the display feature.
        if (QWidget* page = display.createWindow ? display.createWindow() : nullptr)
            window->setPage(page, QSize());
        window->show();
    } else {
        window->setPage(makeRootApplication(*context, nullptr, layout), minimum);
        window->showOnAvailableArea();
    }
}

} // namespace tarvo::app::ui
