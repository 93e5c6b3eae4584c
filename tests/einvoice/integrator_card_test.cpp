/*
 * Exercises the integrator settings card on a bare page: choosing a firm, saving, testing the
 * connection, and each way these can be refused or fail. showCard() builds the page, the bar
 * recorder and the card, then waits until stored settings are read. Results appear as a status
 * text with a tone inside the card, as bars over the page, or as both. What was saved is checked
 * in the two places it goes to: preferences for the firm and user name, secure storage for the
 * password and key. A gate and a promise hold answers back so that button captions can be seen
 * mid-action.
 */
#include "einvoice/ui/integrator_settings_card.h"

#include "einvoice_fixture.h"

#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "settings/settings_rights.h"

#include <QChildEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace tarvo::test {
namespace {

using einvoice::IntegratorType;
using einvoice::ui::IntegratorSettingsCard;

// The message bars shown over the page, in order.
class IntegratorCardBars : public QObject {
public:
    explicit IntegratorCardBars(QWidget* page) { page->installEventFilter(this); }
    QList<std::pair<QString, QColor>> bars;
    // Bars queue behind the one shown, so this waits for the text to come up.
    bool has(const QString& text) const
    {
        return waitFor([&] { return std::any_of(bars.cbegin(), bars.cend(), [&](const auto& bar) { return bar.first == text; }); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            // Children that are not bars, such as the card itself, fail the cast and are skipped.
            if (auto* bar = qobject_cast<core::SnackBar*>(static_cast<QChildEvent*>(event)->child()))
                bars.append({ bar->text(), bar->background() });
        }
        return false;
    }
};

class IntegratorCardTest : public EInvoiceFixture {
protected:
    IntegratorCardTest() { signIn(); }
    // Deleting the page also deletes the card, which is its child. A test may delete the card
    // alone, since a widget removes itself from its parent when destroyed.
    ~IntegratorCardTest() override { delete page; }

    // Overwrites page without deleting the old one, so a test that wants a second card deletes
    // page first.
    IntegratorSettingsCard* showCard()
    {
        page = new QWidget;
        page->resize(900, 900);
        core::markAsPage(page);
        bars = std::make_unique<IntegratorCardBars>(page);
        settings::SettingsRights* rights = &context->settingsRights();
        // The lambda copies the rights pointer, not a reference to the local variable, so the card
        // can call it long after this method has returned.
        card = new IntegratorSettingsCard({ service.get(), [rights] { return rights->mayChangeSettings(); } }, page);
        // The page has no layout, so the card needs its own size for clicks to land on its fields.
        card->resize(860, 800);
        page->show();
        EXPECT_TRUE(waitFor([&] { return !card->isLoading(); }));
        return card;
    }
    // Relies on the box listing the firms in the order of allIntegrators(). Choosing the firm
    // already selected changes no index and so sends no change signal.
    void choose(IntegratorType type) { card->integratorBox()->setCurrentIndex(int(einvoice::allIntegrators().indexOf(type))); }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        // Pass ASCII text only, since there is no setText() branch here for other characters.
        QTest::keyClicks(edit, text);
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QWidget* page = nullptr;
    IntegratorSettingsCard* card = nullptr;
    std::unique_ptr<IntegratorCardBars> bars;
};

TEST_F(IntegratorCardTest, SaveStoresTheTrimmedFormAndTellsSo)
{
    showCard();
    EXPECT_EQ(card->integratorBox()->currentIndex(), -1);
    EXPECT_FALSE(card->credentialFields()->isVisible());
    EXPECT_EQ(card->noticeLabel()->text(), QStringLiteral("Entegratöre gönderim bu sürümde benzetimdir; fatura GİB'e iletilmez."));
    EXPECT_TRUE(card->noticeLabel()->isVisible());

    // The checks run in order: first the firm, then the credentials. A user name of blanks counts
    // as missing even with a password present.
    click(card->saveButton());
    EXPECT_TRUE(bars->has(QStringLiteral("Lütfen bir entegratör firması seçin.")));
    choose(IntegratorType::izibiz);
    EXPECT_EQ(card->descriptionLabel()->text(), QStringLiteral("İzibiz e-Fatura / e-Arşiv"));
    type(card->usernameEdit(), QStringLiteral("   "));
    type(card->passwordEdit(), QStringLiteral("p"));
    click(card->saveButton());
    EXPECT_TRUE(bars->has(QStringLiteral("Kullanıcı adı ve şifre zorunludur.")));
    // Holds when the settings are not loaded or when no text is stored; the refused saves must not
    // have left both behind.
    EXPECT_FALSE(service->settingsStore().isLoaded() && preferences()->readText(QString::fromLatin1(einvoice::kIntegratorSettingsKey)));

    type(card->usernameEdit(), QStringLiteral(" u "));
    // The user name and the key are trimmed on saving, but the password keeps its outer spaces
    // because they may belong to it.
    type(card->passwordEdit(), QStringLiteral(" gizli "));
    type(card->apiKeyEdit(), QStringLiteral("  anahtar  "));
    gate.open = false; // not used by a save; it must not wait
    click(card->saveButton());
    ASSERT_TRUE(waitFor([&] { return !card->isSaving(); }));
    // The whole text is compared, so a password or key slipping into the preferences would fail
    // here.
    EXPECT_EQ(preferences()->readText(QString::fromLatin1(einvoice::kIntegratorSettingsKey)),
        QStringLiteral(R"({"selected_integrator":"izibiz","api_username":"u"})"));
    EXPECT_EQ(secure->value(secureKey(data::SecureNames::kEInvoiceApiPassword)), QStringLiteral(" gizli "));
    EXPECT_EQ(secure->value(secureKey(data::SecureNames::kEInvoiceApiKey)), QStringLiteral("anahtar"));
    EXPECT_EQ(card->statusMessage(), QStringLiteral("İzibiz kaydedildi."));
    EXPECT_EQ(card->statusTone(), IntegratorSettingsCard::Tone::good);
    EXPECT_TRUE(bars->has(QStringLiteral("E-Fatura entegratör ayarları kaydedildi.")));

    // The service uses the new settings at once, and a new card shows them.
    EXPECT_EQ(await(service->settingsStore().loadIntegratorSettings()).apiUsername, QStringLiteral("u"));
    // Removes the old card with its page, so the values read next come from storage and not from
    // widgets. The status is empty on the new card because it reports an action and is not saved.
    delete page;
    showCard();
    EXPECT_EQ(card->selectedIntegrator(), IntegratorType::izibiz) << card->statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(card->usernameEdit()->text(), QStringLiteral("u"));
    EXPECT_EQ(card->passwordEdit()->text(), QStringLiteral(" gizli "));
    EXPECT_EQ(card->statusMessage(), std::nullopt);
}

TEST_F(IntegratorCardTest, QnbLabelsComeAndGoAndEditsClearTheStatus)
{
    showCard();
    // QNB has its own field captions and help texts; switching to Logo must bring the general ones
    // back and hide the help, while the typed credentials stay.
    choose(IntegratorType::qnb);
    EXPECT_EQ(card->usernameLabel()->text(), QStringLiteral("Servis Kullanıcı Adı"));
    EXPECT_EQ(card->passwordLabel()->text(), QStringLiteral("Servis Şifresi *"));
    EXPECT_TRUE(card->usernameHelp()->isVisible());
    EXPECT_EQ(card->usernameHelp()->text(), QStringLiteral("QNB eSolutions tarafından verilen web servis kullanıcısı"));
    EXPECT_EQ(card->passwordHelp()->text(), QStringLiteral("QNB eSolutions web servis şifreniz"));
    EXPECT_EQ(card->descriptionLabel()->text(), QStringLiteral("QNB Finansbank e-Fatura"));
    type(card->usernameEdit(), QStringLiteral("servis"));
    type(card->passwordEdit(), QStringLiteral("sifre"));

    choose(IntegratorType::logo);
    EXPECT_EQ(card->usernameLabel()->text(), QStringLiteral("Kullanıcı Adı"));
    EXPECT_EQ(card->passwordLabel()->text(), QStringLiteral("Şifre *"));
    EXPECT_FALSE(card->usernameHelp()->isVisible());
    EXPECT_FALSE(card->passwordHelp()->isVisible());
    EXPECT_EQ(card->usernameEdit()->text(), QStringLiteral("servis"));
    EXPECT_EQ(card->passwordEdit()->text(), QStringLiteral("sifre"));

    // The test tries the typed values, nothing stored; its caption shows while it runs.
    gate.open = false;
    click(card->testButton());
    // A pending request proves the test has reached the gate, so the running caption can be
    // checked without racing its end. Saving stays possible meanwhile.
    ASSERT_TRUE(waitFor([&] { return gate.pending() == 1; }));
    EXPECT_EQ(card->testButton()->text(), QStringLiteral("Test Ediliyor..."));
    EXPECT_FALSE(card->testButton()->isEnabled());
    EXPECT_TRUE(card->saveButton()->isEnabled());
    gate.releaseAll();
    // Reopened because the loop below runs the connection test again for each edit and would
    // otherwise hang at the gate.
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !card->isTesting(); }));
    EXPECT_EQ(card->testButton()->text(), QStringLiteral("Bağlantıyı Test Et"));
    EXPECT_EQ(card->statusMessage(), QStringLiteral("Logo e-Fatura bağlantı bilgileri eksiksiz. Simülasyon: entegratöre bağlanılmadı."));
    EXPECT_TRUE(card->statusBox()->isVisible());
    // Testing stores nothing, so the settings text is still absent.
    EXPECT_EQ(preferences()->readText(QString::fromLatin1(einvoice::kIntegratorSettingsKey)), std::nullopt);

    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        { "user name", [&] { QTest::keyClicks(card->usernameEdit(), QStringLiteral("x")); } },
        { "password", [&] { QTest::keyClicks(card->passwordEdit(), QStringLiteral("x")); } },
        { "key", [&] { QTest::keyClicks(card->apiKeyEdit(), QStringLiteral("x")); } },
        { "firm", [&] { choose(IntegratorType::uyumsoft); } },
    };
    // Each round first produces a status and then makes one edit, which must remove it at once,
    // since the result no longer describes the form. The firm is changed last, from Logo to
    // Uyumsoft, so the index really changes.
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        click(card->testButton());
        ASSERT_TRUE(waitFor([&] { return card->statusMessage().has_value(); }));
        edit.edit();
        EXPECT_EQ(card->statusMessage(), std::nullopt);
        EXPECT_FALSE(card->statusBox()->isVisible());
    }

    // A blank password: the refusal of the adapter, in orange.
    type(card->passwordEdit(), QStringLiteral("  "));
    click(card->testButton());
    ASSERT_TRUE(waitFor([&] { return card->statusMessage().has_value(); }));
    EXPECT_EQ(card->statusMessage(), einvoice::kMissingCredentialsText);
    EXPECT_EQ(card->statusTone(), IntegratorSettingsCard::Tone::note);
}

TEST_F(IntegratorCardTest, SavingCaptionRefusalAndStoreFailures)
{
    storeWorkingSettings(QStringLiteral("logo"));
    // Armed before the card exists, so the failure hits its first load. The form then stays empty,
    // with no firm chosen, although "logo" is stored.
    secure->failNext(platform::MemorySecureStorage::Operation::Read, 1, QStringLiteral("anahtarlık kilitli"));
    showCard();
    ASSERT_TRUE(card->statusMessage().has_value());
    EXPECT_TRUE(card->statusMessage()->startsWith(QStringLiteral("E-Fatura ayarları okunamadı: ")));
    EXPECT_TRUE(card->statusMessage()->contains(QStringLiteral("anahtarlık kilitli")));
    EXPECT_EQ(card->statusTone(), IntegratorSettingsCard::Tone::failure);
    EXPECT_EQ(card->selectedIntegrator(), std::nullopt);
    EXPECT_EQ(card->usernameEdit()->text(), QString());

    choose(IntegratorType::uyumsoft);
    type(card->usernameEdit(), QStringLiteral("kasa"));
    type(card->passwordEdit(), QStringLiteral("yeni-parola"));
    // One write fails, so the save ends with an error while the form stays usable. The message
    // names the failure but must not contain the password just typed.
    secure->failNext(platform::MemorySecureStorage::Operation::Write, 1, QStringLiteral("yazılamadı"));
    click(card->saveButton());
    ASSERT_TRUE(waitFor([&] { return !card->isSaving(); }));
    ASSERT_TRUE(card->statusMessage().has_value());
    EXPECT_TRUE(card->statusMessage()->startsWith(QStringLiteral("E-Fatura ayarları kaydedilemedi: ")));
    EXPECT_FALSE(card->statusMessage()->contains(QStringLiteral("yeni-parola")));
    EXPECT_EQ(card->saveButton()->text(), QStringLiteral("Kaydet"));
    EXPECT_TRUE(card->saveButton()->isEnabled());

    // A session that no longer verifies may not save.
    context->staffSession().clearStaffSession();
    // The form is still complete, so the refusal comes from the rights check.
    click(card->saveButton());
    ASSERT_TRUE(waitFor([&] { return bars->has(QStringLiteral("Bu işlem için yetkiniz yok.")); }));
    EXPECT_FALSE(card->isSaving());
    // Neither the failed write nor the refused save has replaced the stored password with the
    // typed one.
    EXPECT_EQ(secure->value(secureKey(data::SecureNames::kEInvoiceApiPassword)), QStringLiteral("parola"));
}

TEST_F(IntegratorCardTest, SaveShowsItsCaptionWhileTheRightIsAsked)
{
    showCard();
    choose(IntegratorType::uyumsoft);
    type(card->usernameEdit(), QStringLiteral("kasa"));
    type(card->passwordEdit(), QStringLiteral("p"));
    // Stands in for the rights check so that the test decides when the answer arrives. It must be
    // started before it can deliver a result.
    QPromise<bool> answer;
    answer.start();
    // showCard() wires the real rights check, so its card is swapped for one asking the promise.
    // The page and its bar recorder stay, but the typed fields are lost and are entered again.
    delete card;
    card = new IntegratorSettingsCard({ service.get(), [&answer]() -> QCoro::Task<bool> {
                                           // The future lives in the coroutine's frame, so it
                                           // remains valid while the save is suspended waiting for
                                           // it.
                                           QFuture<bool> future = answer.future();
                                           co_return co_await future;
                                       } },
        page);
    // A child added to a page that is already visible stays hidden until shown. In showCard() this
    // is not needed, because there the card exists before the page is shown.
    card->show();
    ASSERT_TRUE(waitFor([&] { return !card->isLoading(); }));
    choose(IntegratorType::uyumsoft);
    type(card->usernameEdit(), QStringLiteral("kasa"));
    type(card->passwordEdit(), QStringLiteral("p"));
    click(card->saveButton());
    // Checked straight after the click with no wait: the saving state has to be set before the
    // answer on the right is in, or a second click could start another save.
    EXPECT_TRUE(card->isSaving());
    EXPECT_EQ(card->saveButton()->text(), QStringLiteral("Kaydediliyor..."));
    EXPECT_FALSE(card->saveButton()->isEnabled());
    // The result goes in before finish(), which completes the future and lets the waiting save go
    // on with true.
    answer.addResult(true);
    answer.finish();
    ASSERT_TRUE(waitFor([&] { return !card->isSaving(); }));
    EXPECT_EQ(card->statusMessage(), QStringLiteral("Uyumsoft kaydedildi."));
}

} // namespace
} // namespace tarvo::test
