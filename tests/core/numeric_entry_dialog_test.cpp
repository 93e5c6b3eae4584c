/*
 * Drives the numeric entry dialog with simulated key and mouse events and checks the answer it
 * gives its caller. The fixture sets up a temporary database, preferences with the virtual
 * keyboard off, and a parent window. One test goes through askNumericEntry for several ways of
 * closing the dialog and awaits either the typed text or no answer; the other uses the dialog
 * directly and counts its finished signals.
 */
#include "core/pos_preferences.h"
#include "core/ui/kit_button.h"
#include "core/ui/numeric_entry_dialog.h"
#include "core/ui/touch_keyboard.h"

#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using core::NumericEntryDialog;

class NumericEntry : public ::testing::Test {
protected:
    NumericEntry()
        : database(makeDatabase(folders.dataFolder()))
        , preferences(*database)
    {
        core::PosPreferenceValues values = preferences.values();
        values.virtualKeyboard = false;
        preferences.assign(values);
        window.resize(640, 480);
        window.show();
    }

    // Finds the dialog among the window's children, which works because askNumericEntry is given
    // that window; null means that the dialog has been deleted.
    NumericEntryDialog* openDialog() { return window.findChild<NumericEntryDialog*>(); }

    // The order matters: members are built top to bottom and destroyed in reverse, and the
    // database lives in these folders while preferences uses the database.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> database;
    core::PosPreferences preferences;
    QWidget window;
};

TEST_F(NumericEntry, WithoutTheKeypadTypedTextIsConfirmedByEnterOrTamamAndCancelledOtherwise)
{
    const struct {
        const char* label;
        std::function<void(NumericEntryDialog*)> finish;
        std::optional<QString> answer;
    } ways[] = {
        { "Enter in the field", [](NumericEntryDialog* d) { QTest::keyClick(d->field(), Qt::Key_Return); },
            QStringLiteral("12,5") },
        { "keypad Enter", [](NumericEntryDialog* d) { QTest::keyClick(d->field(), Qt::Key_Enter, Qt::KeypadModifier); },
            QStringLiteral("12,5") },
        { "Enter with the focus on Tamam",
            [](NumericEntryDialog* d) {
                d->confirmButton()->setFocus();
                QTest::keyClick(d->confirmButton(), Qt::Key_Return);
            },
            QStringLiteral("12,5") },
        { "Tamam", [](NumericEntryDialog* d) { QTest::mouseClick(d->confirmButton(), Qt::LeftButton); },
            QStringLiteral("12,5") },
        { "Enter with the focus on İptal",
            [](NumericEntryDialog* d) {
                d->cancelButton()->setFocus();
                QTest::keyClick(d->cancelButton(), Qt::Key_Return);
            },
            std::nullopt },
        { "İptal", [](NumericEntryDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }, std::nullopt },
        { "Escape", [](NumericEntryDialog* d) { QTest::keyClick(d->field(), Qt::Key_Escape); }, std::nullopt },
        { "dialog gone", [](NumericEntryDialog* d) { delete d; }, std::nullopt },
    };
    for (const auto& way : ways) {
        auto asking = core::askNumericEntry(&window, preferences, QStringLiteral("Fiyat Değiştir"),
            QStringLiteral("Yeni fiyat"), QStringLiteral("10"));
        NumericEntryDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << way.label;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << way.label;
        EXPECT_FALSE(dialog->keyboard()->isVisible()) << way.label;
        // Selecting first makes the typed text replace the initial 10 instead of adding to it.
        dialog->field()->selectAll();
        QTest::keyClicks(dialog->field(), QStringLiteral("12,5"));
        // One of the ways deletes the dialog, so only the QPointer may be used after finish; it
        // turns null by itself.
        const QPointer<NumericEntryDialog> watched(dialog);
        way.finish(dialog);
        // A dialog left open would not answer, so it is closed here to keep the await below from
        // waiting on it.
        if (watched && watched->isVisible()) {
            ADD_FAILURE() << way.label << ": still open";
            watched->reject();
        }
        EXPECT_EQ(await(std::move(asking)), way.answer) << way.label;
        EXPECT_TRUE(test::waitFor([&] { return openDialog() == nullptr; })) << way.label; // the closed dialog deletes itself
    }
}

TEST_F(NumericEntry, EnterAnswersOnce)
{
    NumericEntryDialog dialog(preferences, QStringLiteral("İskonto"), QStringLiteral("Oran (%)"), QStringLiteral("5"));
    dialog.show();
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    // If both the field and a default button handled the same Enter, the count would be 2.
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dialog.enteredText(), QStringLiteral("5"));
}

} // namespace
} // namespace tarvo::test
