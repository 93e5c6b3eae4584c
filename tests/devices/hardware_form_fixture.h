/*
 * Gives form tests a working set of services with replaceable edges. The first hardware() call
 * builds the manager from the database, printing, clock and timers and loads the stored settings;
 * formServices() hands that manager and the same database and clock to a form, and loadedForm()
 * returns the form after its first load. Tests change the public fields to steer what happens, and
 * read notices, the stored row and the fakes' records afterwards.
 */
#pragma once

#include "data/database_service.h"
#include "data/sql.h"
#include "devices/hardware_manager.h"
#include "devices/hardware_settings_form.h"
#include "devices/hardware_settings_store.h"
#include "platform/clock.h"
#include "platform/printing_facility.h"
#include "support/await.h"
#include "support/fake_payment_terminal.h"
#include "support/recording_printing_facility.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_data_folder.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// The hardware form over a real database in a temporary Documents folder, a manager on quick terminal
// timers, a fake terminal on loopback, an in-memory print system and scripted file dialogs.
struct HardwareFormFixture : ::testing::Test {
    TempFolders folders;
    // The database lives inside the temporary folder. Members are destroyed in reverse order, so
    // it is closed before the folder goes away.
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    // The clock stands still until a test moves it, which makes time-based file names predictable.
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(14, 30, 5)));
    std::shared_ptr<QuickTerminalTimers> timers = std::make_shared<QuickTerminalTimers>();
    FakePaymentTerminal terminal;
    RecordingPrintingFacility recording;
    // A derived fixture may point this at another print system, but only before the first
    // hardware() call.
    platform::PrintingFacility* printing = &recording;
    ScriptedFileDialogs dialogs;
    // Read at the moment of each check, so a test can withdraw the right after the form has
    // loaded.
    bool rightGranted = true;
    int rightChecks = 0;
    std::unique_ptr<devices::HardwareManager> manager;

    struct Notice {
        QString text;
        devices::FormNoticeKind kind;
    };
    QList<Notice> notices;

    void SetUp() override { recording.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true) }; }

    devices::HardwareManager& hardware()
    {
        if (!manager) {
            // Created on first use, so that tests and derived fixtures can prepare settings and
            // printing beforehand.
            manager = std::make_unique<devices::HardwareManager>(devices::databaseSettingsStorage(*db), *printing, *clock,
                devices::terminal::TerminalEnvironment { clock, timers });
            await(manager->loadAndApplyHardwareSettings());
        }
        return *manager;
    }

    std::function<QCoro::Task<bool>()> rightCheck()
    {
        return [this]() -> QCoro::Task<bool> {
            ++rightChecks;
            co_return rightGranted;
        };
    }

    devices::HardwareFormServices formServices()
    {
        devices::HardwareFormServices services;
        services.hardware = &hardware();
        // The lambdas hold a plain pointer, not ownership. The fixture's database must outlive the
        // forms made from these services.
        data::DatabaseService* database = db.get();
        services.loadSettings = [database] { return devices::loadHardwareSettings(*database); };
        services.readCompanyInfo = [database] {
            return database->run([](data::Sql& sql) {
                return sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1"));
            });
        };
        services.fileDialogs = &dialogs;
        services.dataFolder = folders.dataFolder();
        services.clock = clock;
        services.checkRight = rightCheck();
        return services;
    }

    // A loaded form whose notices are recorded.
    std::unique_ptr<devices::HardwareSettingsForm> loadedForm()
    {
        auto form = std::make_unique<devices::HardwareSettingsForm>(formServices());
        // Connected before the load, so notices raised while loading are recorded too.
        QObject::connect(form.get(), &devices::HardwareSettingsForm::notice,
            [this](const QString& text, devices::FormNoticeKind kind) { notices.append({ text, kind }); });
        await(form->loadHardwareScreen());
        return form;
    }

    QVariantMap storedRow()
    {
        // result() blocks until the database work is done. A missing row comes back as an empty
        // map.
        return db->run([](data::Sql& sql) { return devices::readHardwareSettingsRow(sql).value_or(QVariantMap()); }).result();
    }
    devices::HardwareSettings stored() { return devices::loadHardwareSettings(*db).result(); }
    void execute(const QString& statement)
    {
        db->run([statement](data::Sql& sql) { sql.exec(statement); }).waitForFinished();
    }
    // Saves the settings straight to the row and applies them, as if the page had saved them earlier.
    void storeAndApply(const devices::HardwareSettings& settings)
    {
        // A failed assertion leaves only this helper. The calling test runs on and is marked as
        // failed.
        ASSERT_TRUE(await(hardware().applyHardwareSettings(settings)));
    }
    devices::HardwareSettings liveTerminal() const
    {
        devices::HardwareSettings settings;
        settings.simulationMode = false;
        // The host stays at its default, and the port is the one the fake terminal listens on.
        settings.posPort = terminal.port();
        settings.timeoutSeconds = 300; // 300 ms on the quick timers
        return settings;
    }
};

} // namespace tarvo::test
