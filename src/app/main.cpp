#include "app/app_context.h"
#include "app/build_config.h"
#include "platform/log.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationVersion(QStringLiteral(TARVO_VERSION));

    if (!tarvo::app::BuildConfig::compiledIn().isComplete()) {
        std::fprintf(stderr, "%s\n", tarvo::app::kMissingBuildConfigMessage);
        return 1;
    }

    tarvo::app::AppContext context(tarvo::app::AppContext::systemOptions());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarvo"));
    window.setMinimumSize(1024, 700);
    window.show();

    // The database opens in the background; the window stays responsive meanwhile.
    QFutureWatcher<void> opening;
    QObject::connect(&opening, &QFutureWatcher<void>::finished, &opening, [&opening] {
        try {
            opening.waitForFinished();
        } catch (...) {
            tarvo::platform::logCurrentException(QStringLiteral("Veritabanı açılamadı: "));
        }
    });
    opening.setFuture(context.database().open());

    return app.exec();
}
