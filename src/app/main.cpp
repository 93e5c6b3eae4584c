#include "app/app_context.h"
#include "app/build_config.h"
#include "app/modules.h"
#include "app/startup_sequence.h"
#include "app/ui/app_screens.h"
#include "app/ui/main_window_frame.h"
#include "core/layout_choice.h"
#include "core/ui/qt_date_picker.h"
#include "devices/ui/customer_display_window.h"
#include "platform/log.h"
#include "platform/second_window.h"
#include "platform/ui/qt_alert_sound.h"
#include "platform/ui/qt_file_dialogs.h"
#include "platform/ui/qt_print_hand_off.h"
#include "updater/update_log.h"

#include <QApplication>
#include <QCoroTask>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QWindow>

#include <cstdio>

namespace {

QCoro::Task<> startUp(tarvo::app::AppContext* context, tarvo::app::ui::MainWindowFrame* frame, QStringList arguments)
{
    using namespace tarvo::app;
    QPointer<tarvo::app::ui::MainWindowFrame> window(frame);
    auto settling = tarvo::core::settleLayoutChoice(context->preferences(), arguments);
    const tarvo::core::LayoutChoice layout = co_await settling;
    if (!window)
        co_return;
    StartupSteps steps = startupSteps(*context);
    // The phone layout at every width sets no minimum: the window may be as narrow as a phone's.
    if (layout == tarvo::core::LayoutChoice::phone)
        steps.minimumWindowSize = QSize();
    if (tarvo::platform::AppWindows* windows = context->appWindows())
        steps.customerDisplay.createWindow = [windows] { return tarvo::devices::ui::makeCustomerDisplayApp(*windows); };
    const CustomerDisplayApp display = steps.customerDisplay;
    const QSize minimum = steps.minimumWindowSize;
    auto starting = runStartupSteps(arguments, std::move(steps));
    const WindowKind kind = co_await starting;
    if (kind == WindowKind::customerDisplay) {
        // The display window is placed on its own screen by the display feature.
        if (QWidget* window = display.createWindow ? display.createWindow() : nullptr)
            frame->setPage(window, QSize());
        frame->show();
    } else {
        frame->setPage(makeRootApplication(*context, nullptr, layout), minimum);
        frame->showOnAvailableArea();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationVersion(QStringLiteral(TARVO_VERSION));

    if (!tarvo::app::BuildConfig::compiledIn().isComplete()) {
        std::fprintf(stderr, "%s\n", tarvo::app::kMissingBuildConfigMessage);
        return 1;
    }

    tarvo::app::AppContext::Options options = tarvo::app::AppContext::systemOptions();
    options.fileDialogs = std::make_unique<tarvo::platform::QtFileDialogs>();
    options.datePicker = std::make_unique<tarvo::core::QtDatePicker>();
    options.alertSound = std::make_unique<tarvo::platform::QtAlertSound>();
    options.makePrintHandOff = [](tarvo::platform::PrintingFacility& printing) -> std::unique_ptr<tarvo::platform::PrintHandOff> {
        return std::make_unique<tarvo::platform::QtPrintHandOff>(printing);
    };
    tarvo::app::AppContext context(std::move(options));
    const QString updateLogFolder = context.folders().temp;
    if (tarvo::app::redirectFromProgramFiles(context.environment(), QCoreApplication::applicationFilePath(),
            context.processRunner(),
            [updateLogFolder](const QString& line) { tarvo::updater::appendUpdateLog(updateLogFolder, line); }))
        return 0;

    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Closing the last window always ends the program.
    QApplication::setQuitOnLastWindowClosed(true);

    tarvo::app::ui::MainWindowFrame frame;
    frame.setWindowTitle(QStringLiteral("Tarvo"));
    // The customer display window keeps this size when its placement cannot be carried out; the main
    // window is maximised when it is shown.
    frame.resize(1280, 800);
    context.setMainWindow([&frame]() -> QWindow* {
        frame.winId();
        return frame.windowHandle();
    });

    // The first database call opens the database; a failed opening is reported here once. The customer
    // display window never touches the database.
    QFutureWatcher<void> opening;
    const QStringList arguments = QCoreApplication::arguments();
    const bool displayWindow = tarvo::app::isCustomerDisplayLaunch(
        arguments, tarvo::platform::windowDefinitionFromArguments(arguments).windowArgument);
    if (!displayWindow) {
        QObject::connect(&opening, &QFutureWatcher<void>::finished, &opening, [&opening] {
            try {
                opening.waitForFinished();
            } catch (...) {
                tarvo::platform::logCurrentException(QStringLiteral("Veritabanı açılamadı: "));
            }
        });
        opening.setFuture(context.database().open());
    }

    startUp(&context, &frame, QCoreApplication::arguments());
    return app.exec();
}
