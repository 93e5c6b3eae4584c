/*
 * Starts the program: it checks the build parameters, builds the AppContext, may hand over to
 * another installed copy, then creates the main frame, requests the database opening and enters
 * the event loop. The order matters: QApplication has to exist before the paths and widgets that
 * depend on it, and both early exits come before a window is created or the opening is requested.
 * A customer display launch takes the same path but skips the opening.
 */
#include "app/app_context.h"
#include "app/build_config.h"
#include "app/startup_sequence.h"
#include "app/ui/main_window_frame.h"
#include "app/ui/main_window_start.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/qt_date_picker.h"
#include "platform/log.h"
#include "platform/second_window.h"
#include "platform/ui/qt_alert_sound.h"
#include "platform/ui/qt_file_dialogs.h"
#include "platform/ui/qt_print_hand_off.h"
#include "platform/ui/qt_turkish_texts.h"
#include "updater/update_log.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QLocale>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationVersion(QStringLiteral(TARVO_VERSION));
    tarvo::core::installWheelRule();
    tarvo::platform::installTurkishQtTexts();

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
    // The options are moved away here, so each facility has to be set above this line.
    tarvo::app::AppContext context(std::move(options));
    const QString updateLogFolder = context.folders().temp;
    // The check needs the context's environment and process runner, so it follows the
    // construction. True means the other copy has been started, and this process ends with 0.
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
    // winId() forces creation of the native window; without it windowHandle() returns null for a
    // frame not yet shown. The lambda refers to frame, so it may run only while frame exists.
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
        // Connected before setFuture(), so a future that finishes at once is still noticed.
        // waitForFinished() has nothing left to wait for here; it rethrows the exception stored in
        // the future so that the catch can log it.
        QObject::connect(&opening, &QFutureWatcher<void>::finished, &opening, [&opening] {
            try {
                opening.waitForFinished();
            } catch (...) {
                tarvo::platform::logCurrentException(QStringLiteral("Veritabanı açılamadı: "));
            }
        });
        opening.setFuture(context.database().open());
    }

    tarvo::app::ui::startMainWindow(&context, &frame, QCoreApplication::arguments());
    return app.exec();
}
