/*
 * Drives the business profile card and the POS experience card through their own widgets and
 * checks what the user sees, what the services hold and what the settings table stores. Each
 * fixture loads its state first, then builds and shows a card over it. A test then acts on a
 * widget, takes the message bar and reads the stored text back by key. Bars have to be taken in
 * step with the actions, because a bar left on the page would be found first by the next take.
 * Failed writes and withheld rights are set up just before the action they should hit.
 */
#include "core/kit_colors.h"
#include "core/pos_preferences.h"
#include "core/refusals.h"
#include "core/ui/business_logo_view.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_cards.h"
#include "settings/pos_experience.h"
#include "settings/ui/business_profile_card.h"
#include "settings/ui/pos_experience_card.h"

#include "settings_fixture.h"
#include "support/scripted_file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvo;
using namespace tarvo::settings;
using core::BusinessOperationMode;
using test::await;

namespace {

// Acts as a user picking an entry. setCurrentIndex() alone does not emit activated(), which Qt
// keeps for user choices, so the signal is emitted by hand, also when the index stays the same. An
// unknown text gives index -1 and a fatal failure, but that leaves this helper and not the calling
// test.
void choose(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The card holds a reference to the profile of the base fixture. As a member of the derived class
// it is destroyed before that profile.
class ProfileCardTest : public test::SettingsFixture {
protected:
    std::unique_ptr<ui::BusinessProfileCard> card;

    void SetUp() override
    {
        // The load ends before the card is built, so the card's first captions already come from
        // the loaded profile.
        await(profile->loadBusinessProfile());
        card = std::make_unique<ui::BusinessProfileCard>(*profile);
        card->resize(720, 600);
        // Child widgets count as visible only while their window is shown; without this the
        // isVisible() checks expecting true would fail.
        card->show();
    }
};

} // namespace

TEST_F(ProfileCardTest, SwitchingToTextileHidesTheModeAndPicksTheTextileProfile)
{
    ui::BusinessProfileCard& c = *card;
    EXPECT_EQ(c.profileCaption()->text(), QStringLiteral("Genel profil"));
    EXPECT_TRUE(c.profileHint()->isVisible());
    EXPECT_EQ(c.profileHint()->text(), QStringLiteral("Market, Tekel vb. — restoran seçimi aşağıdadır"));
    EXPECT_TRUE(c.modeSelector()->isVisible());
    EXPECT_FALSE(c.textileWarning()->isVisible());
    EXPECT_EQ(c.profileList()->currentText(), QStringLiteral("Market / Bakkal"));
    EXPECT_EQ(c.headerIconName(), QStringLiteral("storefront"));

    choose(c.sectorList(), QStringLiteral("Tekstil / Kıyafet"));
    // Waiting for the bar also gives the write time to end: the stored values below are read once,
    // without a retry.
    const test::TakenSnackBar bar = test::takeSnackBar(&c);
    EXPECT_EQ(bar.text, QStringLiteral("Sektör: Tekstil / Kıyafet"));
    EXPECT_EQ(c.profileCaption()->text(), QStringLiteral("Tekstil profili"));
    EXPECT_FALSE(c.profileHint()->isVisible());
    EXPECT_FALSE(c.modeSelector()->isVisible());
    EXPECT_TRUE(c.textileWarning()->isVisible());
    EXPECT_EQ(c.profileList()->currentText(), QStringLiteral("Kıyafetçi"));
    EXPECT_EQ(c.profileList()->count(), 2);
    EXPECT_EQ(c.headerIconName(), QStringLiteral("checkroom"));
    EXPECT_EQ(stored(QStringLiteral("business_sector")), QStringLiteral("textile"));
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), QStringLiteral("kiyafetci"));

    // Picking what is shown writes nothing and says nothing.
    const int questions = rights.questions;
    // The question count was noted just before, so a repeated choice that still asked for the
    // right would show as a higher number even if nothing was written.
    choose(c.profileList(), QStringLiteral("Kıyafetçi"));
    choose(c.sectorList(), QStringLiteral("Tekstil / Kıyafet"));
    // Proving that no bar comes takes the whole wait, so it is cut from the default 10000 ms to
    // 300 ms.
    EXPECT_TRUE(test::takeSnackBar(&c, 300).text.isEmpty());
    EXPECT_EQ(rights.questions, questions);

    choose(c.profileList(), QStringLiteral("Ayakkabıcı"));
    EXPECT_EQ(test::takeSnackBar(&c).text, QStringLiteral("Profil: Ayakkabıcı"));
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), QStringLiteral("ayakkabici"));
}

TEST_F(ProfileCardTest, TheModeSelectorShowsItsHintAndAFailedWriteIsRed)
{
    ui::BusinessProfileCard& c = *card;
    EXPECT_EQ(c.modeHint()->textLabel()->text(), ui::OperationModeHint::textFor(BusinessOperationMode::retail));
    c.restaurantButton()->click();
    EXPECT_EQ(test::takeSnackBar(&c).text, QStringLiteral("İşletme tipi: Restoran / Kafe"));
    EXPECT_EQ(stored(QStringLiteral("business_operation_mode")), QStringLiteral("restaurant"));
    EXPECT_EQ(c.modeHint()->textLabel()->text(),
        QStringLiteral("Restoran modu: masa, garson ve mutfak modülleri açık. Yalnızca restoran ürünleri POS'ta görünür."));

    // The trigger matches this one key, so the mode written above stays stored and the next
    // profile choice fails inside the database.
    failSettingWrites(QStringLiteral("business_sector_profile"));
    choose(c.profileList(), QStringLiteral("Tekel"));
    const test::TakenSnackBar failed = test::takeSnackBar(&c);
    EXPECT_EQ(failed.text, ui::kSettingWriteFailedText);
    // rgb() leaves the alpha channel out, so the comparison is of red, green and blue alone.
    EXPECT_EQ(failed.color.rgb(), core::colors::errorBanner.rgb());
    EXPECT_EQ(c.profileList()->currentText(), QStringLiteral("Market / Bakkal")); // back to what is held
    EXPECT_EQ(profile->sectorProfile(), BusinessSectorProfile::market);

    // The held mode is restaurant at this point, so the click on retail asks for a real change and
    // reaches the rights check instead of ending as a repeated choice.
    rights.settingsAllowed = false;
    c.retailButton()->click();
    EXPECT_EQ(test::takeSnackBar(&c).text, core::kNoRightText);
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::restaurant);
    EXPECT_EQ(stored(QStringLiteral("business_operation_mode")), QStringLiteral("restaurant"));
}

namespace {

// The member order matters: experience takes preferences and dialogs, and the card takes
// preferences and experience, so each is declared after what it refers to and destroyed before it.
class PosCardTest : public test::SettingsFixture {
protected:
    core::PosPreferences preferences { *db };
    test::ScriptedFileDialogs dialogs;
    PosExperience experience { preferences, rights, dialogs, folders.dataFolder() };
    std::unique_ptr<ui::PosExperienceCard> card;
    QTemporaryDir picked;

    void SetUp() override
    {
        await(core::loadPosPreferences(preferences));
        card = std::make_unique<ui::PosExperienceCard>(preferences, experience);
        card->resize(720, 760);
        card->show();
    }
    // Waits until the stored text of the key is the one wanted.
    bool storedBecomes(const QString& key, const QString& value)
    {
        // Slider and switch writes are started by signals that the test cannot await, so the value
        // is polled while events run. A missing row gives an empty optional, which equals no text,
        // and the wait goes on until it returns false after 10 seconds.
        return QTest::qWaitFor([&] { return stored(key) == value; }, 10000);
    }
};

} // namespace

TEST_F(PosCardTest, TextSizeSliderAndButtonsStoreTheirPercent)
{
    ui::PosExperienceCard& c = *card;
    EXPECT_EQ(c.scaleValue()->text(), QStringLiteral("%100"));
    QSlider* slider = c.scaleSlider();
    EXPECT_EQ(slider->minimum(), 85);
    EXPECT_EQ(slider->maximum(), 130);
    // The range is 130 - 85 = 45, and 45 / 9 gives a step of 5, so the slider has ten stops: 85,
    // 90 and so on up to 130.
    EXPECT_EQ((slider->maximum() - slider->minimum()) / slider->singleStep(), 9);

    // A value passed directly is rounded to a whole percent but not to a step of 5: 112.5 becomes
    // 113, not 115.
    await(c.setScaleFromSlider(112.5));
    EXPECT_EQ(stored(QStringLiteral("pos_font_scale_percent")), QStringLiteral("113"));
    EXPECT_EQ(c.scaleValue()->text(), QStringLiteral("%113"));

    // A position the user lets go of between two steps takes the nearer one.
    slider->setValue(122);
    // 122 is 2 away from 120 and 3 away from 125, so 120 is stored.
    EXPECT_TRUE(storedBecomes(QStringLiteral("pos_font_scale_percent"), QStringLiteral("120")));

    // Each wanted value differs from the one stored before it (120, then 115, 100, 95), so a wait
    // cannot be met by the old value.
    const std::pair<core::KitButton*, const char*> presses[] = {
        { c.largerButton(), "115" }, { c.resetButton(), "100" }, { c.smallerButton(), "95" } };
    for (const auto& [button, percent] : presses) {
        button->click();
        EXPECT_TRUE(storedBecomes(QStringLiteral("pos_font_scale_percent"), QString::fromLatin1(percent))) << percent;
    }
    // The buttons set fixed values: "Küçült" from the smallest size makes the text larger.
    await(c.setScale(85));
    // The loop above ended at 95. Going to 85 first makes the stored 95 below the work of this
    // click and not a leftover.
    c.smallerButton()->click();
    EXPECT_TRUE(storedBecomes(QStringLiteral("pos_font_scale_percent"), QStringLiteral("95")));
    EXPECT_EQ(preferences.fontScalePercent(), 95);
    EXPECT_EQ(slider->value(), 95);
}

TEST_F(PosCardTest, SwitchesStoreAndAFailedWriteSnapsBackInRed)
{
    ui::PosExperienceCard& c = *card;
    for (devices::FormSwitchRow* row : { c.autoAddSwitch(), c.beepSwitch(), c.keyboardSwitch() })
        EXPECT_TRUE(row->toggle()->isChecked());

    c.beepSwitch()->toggle()->click();
    EXPECT_TRUE(storedBecomes(QStringLiteral("pos_barcode_beep"), QStringLiteral("false")));
    EXPECT_FALSE(preferences.barcodeBeep());
    EXPECT_FALSE(c.beepSwitch()->toggle()->isChecked());

    // The trigger has to exist before the click, since the click starts the write.
    failSettingWrites(QStringLiteral("pos_virtual_keyboard"));
    c.keyboardSwitch()->toggle()->click();
    const test::TakenSnackBar failed = test::takeSnackBar(card.get());
    EXPECT_EQ(failed.text, ui::kSettingWriteFailedText);
    EXPECT_EQ(failed.color.rgb(), core::colors::errorBanner.rgb());
    EXPECT_TRUE(preferences.virtualKeyboard());
    EXPECT_TRUE(c.keyboardSwitch()->toggle()->isChecked());
    // This tests that the optional is empty, meaning no row was written. It does not compare with
    // the text "false", which is how a switched-off setting is stored.
    EXPECT_FALSE(stored(QStringLiteral("pos_virtual_keyboard")));
}

TEST_F(PosCardTest, LogoButtonsSayWhatHappened)
{
    ui::PosExperienceCard& c = *card;
    EXPECT_FALSE(c.removeLogoButton()->isEnabled());
    EXPECT_FALSE(c.logoView()->showsLogo());

    // The name ends in capitals while the extensions asked for below are lower case, so this also
    // covers a picture whose extension differs in case.
    const QString picture = picked.filePath(QStringLiteral("Logo.PNG"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture, "PNG"));
    // The answer is queued before the click, because the dialog is answered from this queue. One
    // entry serves one choice.
    dialogs.openAnswers.enqueue({ picture });
    c.chooseLogoButton()->click();
    EXPECT_EQ(test::takeSnackBar(card.get()).text, QStringLiteral("Logo kaydedildi."));
    EXPECT_TRUE(c.removeLogoButton()->isEnabled());
    EXPECT_TRUE(c.logoView()->showsLogo());
    EXPECT_EQ(dialogs.openRequests.last().extensions,
        (QStringList { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp") }));

    // The single queued answer was used up by the first choice, so this one ends without a file
    // and the earlier logo must survive it.
    c.chooseLogoButton()->click(); // cancelled
    EXPECT_EQ(test::takeSnackBar(card.get()).text, QStringLiteral("Logo seçilmedi."));
    EXPECT_TRUE(c.logoView()->showsLogo());

    c.removeLogoButton()->click();
    EXPECT_EQ(test::takeSnackBar(card.get()).text, QStringLiteral("Logo kaldırıldı."));
    EXPECT_FALSE(c.removeLogoButton()->isEnabled());
    EXPECT_FALSE(c.logoView()->showsLogo());
    // An empty optional would not equal a QString, so this expects the row to remain with an empty
    // text and not to be gone.
    EXPECT_EQ(stored(QStringLiteral("company_logo_path")), QString());

    rights.settingsAllowed = false;
    // A usable picture is queued, so the message that follows comes from the withheld right and
    // cannot be mistaken for a cancelled choice.
    dialogs.openAnswers.enqueue({ picture });
    c.chooseLogoButton()->click();
    EXPECT_EQ(test::takeSnackBar(card.get()).text, core::kNoRightText);
    EXPECT_EQ(stored(QStringLiteral("company_logo_path")), QString());
}
