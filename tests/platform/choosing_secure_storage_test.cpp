/*
 * Checks how the storage decides between a keyring and a file backend, with in-memory stores in
 * place of both and a scripted probe in place of the real service. The fixture wires factories
 * that count what they make and leave a raw pointer to each store, so a test can drive the storage
 * through its public calls and then look at the backend behind it. The outcome is judged by the
 * active backend, the record in the preferences file, the number of probes and the logged lines.
 * The script has to be reset before the first storage call, because that call triggers the choice.
 * The last test runs the D-Bus probe itself against made-up environments.
 */
#include "platform/choosing_secure_storage.h"
#include "platform/memory_secure_storage.h"
#include "platform/secret_service_probe.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include "support/await.h"
#include "support/fixed_environment.h"
#include "support/sqlite_file.h"
#include "support/waits.h"

#include <gtest/gtest.h>

using tarvo::platform::ChoosingSecureStorage;
using tarvo::platform::DBusSecretServiceProbe;
using tarvo::platform::MemorySecureStorage;
using tarvo::platform::PreferencesLoader;
using tarvo::platform::PreferencesStore;
using tarvo::platform::SecretServiceProbe;
using tarvo::platform::SecretServiceStatus;
using tarvo::platform::SecureStorageError;

using tarvo::test::await;

namespace {

// Answers as the test says; a held probe answers only when the test releases it.
class ScriptedProbe final : public SecretServiceProbe {
public:
    // Held by shared_ptr from both sides: the probe is moved into the storage, and the test keeps
    // this handle to change the answer, count the questions and release held ones.
    struct Script {
        SecretServiceStatus answer;
        bool hold = false;
        int asked = 0;
        QList<std::shared_ptr<QPromise<SecretServiceStatus>>> waiting;

        void reset(SecretServiceStatus status, bool holding = false)
        {
            answer = std::move(status);
            hold = holding;
            asked = 0;
            waiting.clear();
        }

        void release()
        {
            // The list is emptied before any promise finishes, so a continuation that calls
            // check() again appends to a fresh list and not to the one being walked.
            for (const auto& promise : std::exchange(waiting, {})) {
                promise->addResult(answer);
                promise->finish();
            }
        }
    };

    explicit ScriptedProbe(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    QFuture<SecretServiceStatus> check() override
    {
        ++m_script->asked;
        auto promise = std::make_shared<QPromise<SecretServiceStatus>>();
        promise->start();
        m_script->waiting.append(promise);
        QFuture<SecretServiceStatus> future = promise->future();
        // Without a hold the future is already finished when the caller gets it. Both modes answer
        // through release(), so they differ only in time.
        if (!m_script->hold)
            m_script->release();
        return future;
    }

private:
    std::shared_ptr<Script> m_script;
};

const SecretServiceStatus kUsable { true, QStringLiteral("anahtarlık açık") };
// This reason comes back inside the error text that a later test spells out in full, so the two
// must change together.
const SecretServiceStatus kLocked { false, QStringLiteral("varsayılan anahtarlık kilitli") };

class ChoosingSecureStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The ASSERT needs a void function and leaves only this helper when it fails; the calling test
    // carries on.
    void record(const QString& backend)
    {
        ASSERT_TRUE(PreferencesStore::load(preferencesPath)->writeText(QStringLiteral("secure_store_backend"), backend));
    }
    // Loads the file afresh, so it reports what reached the disk and not what the loader's shared
    // store holds in memory.
    std::optional<QString> recorded() const
    {
        return PreferencesStore::load(preferencesPath)->readText(QStringLiteral("secure_store_backend"));
    }

    // The 30 second default keeps the timeout out of tests where the script answers; only the test
    // of a silent service shortens it. The factories capture the fixture, so the storage must not
    // call them after the fixture is gone.
    std::unique_ptr<ChoosingSecureStorage> makeStorage(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        ChoosingSecureStorage::Backends backends;
        backends.makeKeyring = [this] {
            ++keyringsMade;
            auto storage = std::make_unique<MemorySecureStorage>();
            // The pointer is taken before ownership passes to the caller, and is good only while
            // the storage keeps that backend alive.
            keyring = storage.get();
            return storage;
        };
        backends.makeFile = [this] {
            ++filesMade;
            auto storage = std::make_unique<MemorySecureStorage>();
            file = storage.get();
            return storage;
        };
        backends.probe = std::make_unique<ScriptedProbe>(script);
        backends.probeTimeout = timeout;
        return std::make_unique<ChoosingSecureStorage>(*loader, std::move(backends));
    }

    // The order of these members matters: the path is built from the folder and the loader from
    // the path, each in its initializer.
    QTemporaryDir dir;
    const QString preferencesPath = dir.filePath(QStringLiteral("config/preferences.json"));
    std::unique_ptr<PreferencesLoader> loader = std::make_unique<PreferencesLoader>(preferencesPath);
    std::shared_ptr<ScriptedProbe::Script> script = std::make_shared<ScriptedProbe::Script>();
    int keyringsMade = 0;
    int filesMade = 0;
    // Both pointers stay null until the matching factory has run, so a test may follow one only
    // after a call that reached that backend.
    MemorySecureStorage* keyring = nullptr;
    MemorySecureStorage* file = nullptr;
};

TEST_F(ChoosingSecureStorageTest, ChoosesOnceFromTheRecordOrTheServiceAndRecordsTheChoice)
{
    struct Case {
        const char* name;
        std::optional<QString> before;
        SecretServiceStatus service;
        QString expected;
        int probesAsked;
    };
    // A recorded file choice needs no probe, while a recorded keyring is still checked once. The
    // unknown record is handled like a missing one: with the keyring locked it ends as "file", and
    // the record is overwritten.
    const QList<Case> cases {
        { "new, keyring open", std::nullopt, kUsable, QStringLiteral("keyring"), 1 },
        { "new, keyring locked", std::nullopt, kLocked, QStringLiteral("file"), 1 },
        { "recorded file, keyring open", QStringLiteral("file"), kUsable, QStringLiteral("file"), 0 },
        { "recorded keyring, keyring open", QStringLiteral("keyring"), kUsable, QStringLiteral("keyring"), 1 },
        { "unknown record", QStringLiteral("kasa"), kLocked, QStringLiteral("file"), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(preferencesPath);
        if (c.before)
            record(*c.before);
        // A loader hands out the store it has already loaded, so each row needs a new one to see
        // the preferences file just prepared.
        loader = std::make_unique<PreferencesLoader>(preferencesPath);
        script->reset(c.service);
        // All rows share one fixture, so the counters would otherwise add up from row to row.
        keyringsMade = filesMade = 0;

        tarvo::test::LogCapture logged;
        auto storage = makeStorage();
        // Building the storage chooses nothing; the backend is settled by the first call that
        // needs it.
        EXPECT_EQ(storage->activeBackend(), QString());
        // Write, read and remove all go through one choice, which is why the counts below are at
        // most 1 after three calls.
        await(storage->write(QStringLiteral("k"), QStringLiteral("v")));
        EXPECT_EQ(await(storage->read(QStringLiteral("k"))), QStringLiteral("v"));
        await(storage->remove(QStringLiteral("k")));

        EXPECT_EQ(storage->activeBackend(), c.expected);
        EXPECT_EQ(recorded(), c.expected);
        EXPECT_EQ(script->asked, c.probesAsked);
        EXPECT_EQ(keyringsMade, c.expected == QLatin1String("keyring") ? 1 : 0);
        EXPECT_EQ(filesMade, c.expected == QLatin1String("file") ? 1 : 0);
        // The unknown record accounts for one more matching line than the other rows: 2 where the
        // record was "kasa", 1 elsewhere.
        EXPECT_EQ(logged.count(QStringLiteral("Güvenli depo")), c.before == QStringLiteral("kasa") ? 2 : 1);
    }
}

// Once the keyring is recorded, a locked one must not lead to a quiet switch to the file store,
// since values already in the keyring would then seem to be missing. The call throws, and the
// record stays as it was.
TEST_F(ChoosingSecureStorageTest, ARecordedKeyringThatStoppedAnsweringFailsLoudlyUntilItAnswersAgain)
{
    record(QStringLiteral("keyring"));
    script->reset(kLocked);
    auto storage = makeStorage();
    tarvo::test::LogCapture logged;
    // The second round shows that a failure is not remembered: each attempt asks the probe again,
    // giving 2 questions and 2 logged lines.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            await(storage->write(QStringLiteral("k"), QStringLiteral("v")));
            ADD_FAILURE() << "the write went somewhere";
        } catch (const SecureStorageError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Güvenli depo kullanılamıyor: varsayılan anahtarlık kilitli"));
            EXPECT_EQ(error.backendText(), kLocked.reason);
        }
    }
    EXPECT_EQ(script->asked, 2);
    EXPECT_EQ(filesMade, 0);
    EXPECT_EQ(keyringsMade, 0);
    EXPECT_EQ(recorded(), QStringLiteral("keyring"));
    EXPECT_EQ(logged.count(QStringLiteral("Güvenli depo kullanılamıyor: varsayılan anahtarlık kilitli")), 2);

    // Unlocked again (the user opened the keyring): the next call goes through.
    script->answer = kUsable;
    await(storage->write(QStringLiteral("k"), QStringLiteral("v")));
    // The pointer is set by now, because the keyring factory ran for the first time during the
    // write above.
    EXPECT_EQ(keyring->value(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(filesMade, 0);
}

TEST_F(ChoosingSecureStorageTest, CallsArrivingDuringTheChoiceShareIt)
{
    // Holding the answer keeps the choice open, so all three calls arrive before there is a
    // backend.
    script->reset(kUsable, true);
    auto storage = makeStorage();
    auto first = storage->write(QStringLiteral("a"), QStringLiteral("1"));
    auto second = storage->write(QStringLiteral("b"), QStringLiteral("2"));
    auto third = storage->read(QStringLiteral("a"));
    // The probe may be asked only after the event loop has turned. Releasing earlier would find an
    // empty waiting list, and the probe asked afterwards would stay held until the 30 second
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->asked > 0; }, tarvo::test::kWaitLimitMs));
    script->release();
    await(first);
    await(second);
    // The read was issued after the write of "a" and must see its value, so calls that waited for
    // the choice still take effect in order.
    EXPECT_EQ(await(third), QStringLiteral("1"));
    EXPECT_EQ(script->asked, 1);
    EXPECT_EQ(keyringsMade, 1);
    EXPECT_EQ(keyring->value(QStringLiteral("b")), QStringLiteral("2"));
}

TEST_F(ChoosingSecureStorageTest, AServiceThatNeverAnswersGivesTheFileStore)
{
    // The script would answer "usable", but the hold keeps that back past the 20 ms limit, so the
    // timeout alone leads to the file store.
    script->reset(kUsable, true);
    auto storage = makeStorage(std::chrono::milliseconds(20));
    await(storage->write(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(storage->activeBackend(), QStringLiteral("file"));
    EXPECT_EQ(recorded(), QStringLiteral("file"));
    EXPECT_EQ(file->value(QStringLiteral("a")), QStringLiteral("1"));
    // A late answer changes nothing.
    script->release();
    // Gives any continuation of the late answer a chance to run; without it the checks below could
    // pass merely because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(storage->activeBackend(), QStringLiteral("file"));
    EXPECT_EQ(keyringsMade, 0);
}

TEST(DBusSecretServiceProbe, NoReachableSessionBusIsNoService)
{
    // An existing but empty folder, so neither a bus socket nor the path "yok" can be found in it.
    QTemporaryDir runtime;
    struct Case {
        const char* name;
        QHash<QString, QString> environment;
        QString reasonPart;
    };
    // The first two rows offer no bus address to try. The third does name one, but no socket
    // exists there, so the reason speaks of a failed connection instead of a missing bus.
    const QList<Case> cases {
        { "nothing set", {}, QStringLiteral("oturum veri yolu (D-Bus) yok") },
        { "runtime folder without a bus", { { QStringLiteral("XDG_RUNTIME_DIR"), runtime.path() } },
            QStringLiteral("oturum veri yolu (D-Bus) yok") },
        { "address pointing nowhere",
            { { QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath("yok") } },
            QStringLiteral("oturum veri yoluna bağlanılamadı") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarvo::test::FixedEnvironment environment(c.environment);
        DBusSecretServiceProbe probe(environment);
        const SecretServiceStatus status = await(probe.check());
        EXPECT_FALSE(status.usable);
        EXPECT_TRUE(status.reason.contains(c.reasonPart)) << qPrintable(status.reason);
    }
}

} // namespace
