/*
 * Checks where the sign-in keys are kept when no session bus answers, and what a sign-in does when
 * that store refuses or is damaged. Two tests call the credential check and the completion
 * directly; two drive the login page with mouse and keys and read its message bars. The backend
 * recorded in the preferences steers the outcome: nothing recorded leads to the sealed file,
 * "keyring" to a refusal and "file" to the file store. A record meant to force the keyring must be
 * written before the database is first used.
 */
#include "sign_in_fixture.h"

#include "app/ui/sign_in_screens.h"
#include "auth/sign_in_flow.h"
#include "auth/totp_secret_cipher.h"
#include "auth/ui/login_screen.h"
#include "auth/ui/sign_in_widgets.h"
#include "platform/file_secure_storage.h"
#include "support/fixed_environment.h"

#include <QDirIterator>

using namespace tarvo;
using auth::ui::LoginScreen;
using test::await;

namespace {

const QString kSecret = QStringLiteral("S3cret-Değer");

// A context that makes the installation's own secure storage choice on a machine where no session bus
// answers (a kiosk till, a remote session): DBUS_SESSION_BUS_ADDRESS points at a socket nobody serves.
class SecureStoreSignInTest : public test::SignInFixture {
protected:
    // Clearing the storage set by makeContext leaves the choice to the context. The adjustment
    // runs for each context, so one made after a restart meets the same dead bus address.
    SecureStoreSignInTest()
        : SignInFixture([](app::AppContext::Options& options) {
            options.secureStorage.reset();
            options.environment = std::make_unique<test::FixedEnvironment>(QHash<QString, QString> {
                { QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                    QStringLiteral("unix:path=") + options.folders.temp + QStringLiteral("/kimse-dinlemiyor") } });
        })
    {
    }

    QString configFile(const QString& name) const { return QDir(folders.folders().config).filePath(name); }
    // Loads the preferences from disk on each call, so it shows what was written and not what a
    // context holds in memory.
    std::optional<QString> recordedBackend() const
    {
        return platform::PreferencesStore::load(configFile(QStringLiteral("preferences.json")))
            ->readText(QStringLiteral("secure_store_backend"));
    }
    void recordBackend(const QString& backend)
    {
        ASSERT_TRUE(platform::PreferencesStore::load(configFile(QStringLiteral("preferences.json")))
                        ->writeText(QStringLiteral("secure_store_backend"), backend));
    }

    auth::SignInServices services()
    {
        return { context->database(), context->staffSession(), context->totpEnrolment(), context->auditLog() };
    }
    // The sign-in after accepted credentials, with dialogs that must not be needed.
    auth::SignInResult signInAsStaff(const QString& name)
    {
        const std::optional<QVariantMap> record
            = await(auth::checkSignInCredentials(services(), name, test::kPassword, auth::LoginType::Staff));
        EXPECT_TRUE(record.has_value());
        // EXPECT does not stop the function, and an empty record must not be dereferenced below.
        if (!record)
            return {};
        auth::SignInDialogs none;
        // One coroutine serves all three dialogs. It captures nothing, so it can be resumed
        // without depending on this frame, and a call marks the test failed and declines.
        none.verifyCode = none.securitySetup = none.totpSetup = [](qint64, QString) -> QCoro::Task<bool> {
            ADD_FAILURE() << "no dialog was expected";
            co_return false;
        };
        return await(auth::completeSignIn(services(), *record, auth::LoginType::Staff, name, none, {}));
    }

    // The sign-in page in a window, leading to a labelled home page.
    void openPage()
    {
        // The label's object name is how reachedHome() recognises that the sign-in went through.
        context->setSignedInRoute([](const QVariantMap&, QWidget* parent) {
            auto* home = new QLabel(QStringLiteral("Ana sayfa"), parent);
            home->setObjectName(QStringLiteral("home"));
            return home;
        });
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* layout = new QVBoxLayout(window.get());
        screen = app::makeLoginScreen(*context, window.get());
        layout->addWidget(screen);
        // A recorder sees only its own widget's direct children, so bars on the page and bars on
        // the window need one each. Both are in place before anything is shown.
        pageBars = std::make_unique<test::BarRecorder>(screen);
        windowBars = std::make_unique<test::BarRecorder>(window.get());
        window->show();
    }
    void submitAsStaff(const QString& name)
    {
        click(screen->loginTypeSelector()->segment(1));
        type(screen->userNameField()->lineEdit(), name);
        type(screen->passwordField()->lineEdit(), test::kPassword);
        click(screen->submitButton());
    }
    bool reachedHome() const { return window->findChild<QLabel*>(QStringLiteral("home")) != nullptr; }

    // Derived members are destroyed before the base's, so the window and its screen go while the
    // context still exists.
    std::unique_ptr<QWidget> window;
    QPointer<LoginScreen> screen;
    std::unique_ptr<test::BarRecorder> pageBars;
    std::unique_ptr<test::BarRecorder> windowBars;
};

TEST_F(SecureStoreSignInTest, WithoutASessionBusTheKeysLiveInTheSealedFileAndSurviveARestart)
{
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    const qint64 admin = addUser({ QStringLiteral("admin") });
    enrol(admin); // the two-factor key goes into the secure store as well

    EXPECT_EQ(signInAsStaff(QStringLiteral("kasiyer")).outcome, auth::SignInOutcome::SignedIn);
    EXPECT_TRUE(session().isActive());
    EXPECT_EQ(recordedBackend(), QStringLiteral("file"));
    const QString key = await(session().staffSessionKey());

    // A second store object over the same folder reads what is on disk, independently of the
    // context. Stored names carry the tarvo_sec_ prefix.
    platform::FileSecureStorage sealed(folders.folders().config, clock);
    EXPECT_EQ(await(sealed.read(QStringLiteral("tarvo_sec_staff_session_hmac_v1"))), key);
    EXPECT_TRUE(await(sealed.read(QStringLiteral("tarvo_sec_") + QLatin1String(auth::TotpSecretCipher::kKeyName))).has_value());

    // The old context is destroyed first; a plain assignment would build the new one while the old
    // still had the database open.
    context.reset();
    context = makeContext();
    EXPECT_EQ(await(session().staffSessionKey()), key);
    EXPECT_EQ(signInAsStaff(QStringLiteral("kasiyer")).outcome, auth::SignInOutcome::SignedIn);
    // The enrolment made before the restart still opens: the same two-factor key was found.
    EXPECT_EQ(await(context->totpEnrolment().enrolmentState(admin)), auth::TotpEnrolmentState::Enrolled);
}

TEST_F(SecureStoreSignInTest, ASecretIsInNoFileAndNoLogLineInTheClear)
{
    // Capturing starts before the secret is written, so lines logged by the write are searched
    // too.
    test::LogCapture logged;
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    await(context->secureStore().secureWrite(QStringLiteral("e_invoice_api_key"), kSecret));
    EXPECT_EQ(signInAsStaff(QStringLiteral("kasiyer")).outcome, auth::SignInOutcome::SignedIn);
    // Reading it back shows the secret really was stored; otherwise finding it nowhere would prove
    // nothing.
    EXPECT_EQ(await(context->secureStore().secureRead(QStringLiteral("e_invoice_api_key"))), kSecret);
    context.reset(); // the database's write-ahead log goes into its file

    // The 12 characters are 13 bytes in UTF-8, as ğ takes two, and 24 in UTF-16, so one search
    // would miss text saved in the other form.
    const QList<QByteArray> forms { kSecret.toUtf8(),
        QByteArray(reinterpret_cast<const char*>(kSecret.utf16()), kSecret.size() * 2) };
    // Guards against a search that passes because it met no files.
    int filesSearched = 0;
    QDirIterator files(folders.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        const QByteArray bytes = file.readAll();
        ++filesSearched;
        for (const QByteArray& form : forms)
            EXPECT_FALSE(bytes.contains(form)) << qPrintable(file.fileName());
    }
    EXPECT_TRUE(QFile::exists(configFile(QStringLiteral("secure_store.bin"))));
    EXPECT_GE(filesSearched, 4); // the store, its key, the preferences and the database at least
    for (const QString& line : logged.lines())
        EXPECT_FALSE(line.contains(kSecret)) << qPrintable(line);
}

TEST_F(SecureStoreSignInTest, ARecordedKeyringThatNoLongerAnswersRefusesTheSignInNamingTheCause)
{
    // Recorded before anything opens the database: the context reads its preferences then.
    recordBackend(QStringLiteral("keyring"));
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    test::LogCapture logged;
    openPage();
    submitAsStaff(QStringLiteral("kasiyer"));

    const QString headline = QStringLiteral("Giriş tamamlanamadı. Tekrar deneyin.\nGüvenli depo kullanılamıyor: ");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& text : pageBars->texts())
                if (text.startsWith(headline))
                    return true;
            return false;
        },
        30000))
        << qPrintable(pageBars->texts().join(QLatin1Char('|')));
    QString shown;
    for (const QString& text : pageBars->texts())
        if (text.startsWith(headline))
            shown = text;
    EXPECT_TRUE(shown.contains(QStringLiteral("oturum veri yoluna bağlanılamadı"))) << qPrintable(shown);
    EXPECT_EQ(pageBars->colorOf(shown), auth::ui::errorBarColor());

    // The refusal leaves nothing behind: no session, no log entry, no store or key file, and the
    // recorded choice unchanged. There is no silent move to the sealed file.
    EXPECT_FALSE(session().isActive());
    EXPECT_FALSE(reachedHome());
    EXPECT_TRUE(logRows(QStringLiteral("Giris")).isEmpty());
    EXPECT_FALSE(QFile::exists(configFile(QStringLiteral("secure_store.bin"))));
    EXPECT_FALSE(QFile::exists(configFile(QStringLiteral("secure_store.key"))));
    EXPECT_EQ(recordedBackend(), QStringLiteral("keyring"));
    EXPECT_GE(logged.count(QStringLiteral("Güvenli depo kullanılamıyor: oturum veri yoluna bağlanılamadı")), 1);

    // The page is usable again: a second try gives the same answer rather than nothing.
    const qsizetype before = pageBars->bars.size();
    // The fields are not retyped. The answer has the same text as before, so the wait counts bars
    // instead of looking for the text.
    click(screen->submitButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageBars->bars.size() > before; }, 30000));
    EXPECT_TRUE(pageBars->bars.last().text.startsWith(headline));
}

TEST_F(SecureStoreSignInTest, ADamagedStoreIsReportedAndTheSignInGoesOnWithANewOne)
{
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    recordBackend(QStringLiteral("file"));
    {
        // The scope ends the store object before its file is overwritten. The 44 letters are a
        // known key to compare with after the sign-in.
        platform::FileSecureStorage sealed(folders.folders().config, clock);
        await(sealed.write(QStringLiteral("tarvo_sec_staff_session_hmac_v1"), QString(44, QLatin1Char('A'))));
    }
    QFile store(configFile(QStringLiteral("secure_store.bin")));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("yarım kalmış bir yazım");
    store.close();

    openPage();
    submitAsStaff(QStringLiteral("kasiyer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedHome(); }, 30000));
    // The notice is looked for on the window, whereas the refusal in the test above shows on the
    // page.
    ASSERT_TRUE(windowBars->waitFor(QStringLiteral("Güvenli depo okunamadı; yeni bir depo oluşturuldu."), 30000));
    EXPECT_TRUE(session().isActive());
    // A new signing key replaced the lost one; the damaged file is kept as it was.
    EXPECT_NE(await(session().staffSessionKey()), QString(44, QLatin1Char('A')));
    // The suffix after damaged- is matched by pattern; exactly one kept copy is expected, byte for
    // byte the text written above.
    const QStringList kept = QDir(folders.folders().config).entryList({ QStringLiteral("secure_store.bin.damaged-*") });
    ASSERT_EQ(kept.size(), 1);
    QFile damaged(configFile(kept.first()));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("yarım kalmış bir yazım"));
}

} // namespace
