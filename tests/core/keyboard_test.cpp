/*
 * Drives the on-screen keyboard, the search field built on it and the numeric entry dialog by
 * clicking their keys, then checks the text, the cursor and the callbacks. The fixture puts one
 * line edit in a window; each panel a test adds types into that field and reports each change to a
 * shared list. Panels and dialogs all read the same preferences object, so switching the virtual
 * keyboard there reaches the ones already open. A test must show the window before it clicks keys
 * or asks what is visible.
 */
#include "core/pos_preferences.h"
#include "core/ui/numeric_entry_dialog.h"
#include "core/ui/touch_keyboard.h"

#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::core;

namespace {

// The order of the members matters: the database is made in the folders, and the preferences refer
// to the database. The window is declared after them, so it goes first and takes its panels with
// it while the preferences they use still exist.
class Keyboard : public ::testing::Test {
protected:
    Keyboard()
        : database(test::makeDatabase(folders.dataFolder()))
        , preferences(*database)
    {
        layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
    }

    // A panel added without onSubmit gets an empty function, which is how the tests cover a
    // keyboard with nothing to submit. Several panels may serve the one field; the window owns
    // them, so the returned pointer is not to be deleted.
    TouchKeyboard* addKeyboard(TouchKeyboardMode mode, std::function<void()> onSubmit = {})
    {
        TouchKeyboard::Fields fields;
        fields.field = field;
        fields.mode = mode;
        fields.title = QStringLiteral("Tutar Klavyesi");
        fields.onSubmit = std::move(onSubmit);
        fields.onChanged = [this](const QString& text) { changes.append(text); };
        auto* keyboard = new TouchKeyboard(preferences, std::move(fields), &window);
        layout->addWidget(keyboard);
        return keyboard;
    }

    // The window has to be active before the field can hold the focus, hence the two waits in this
    // order. A failed ASSERT leaves only this helper, not the test that called it.
    void showAndFocus()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }));
    }

    // Finds the key by its label, so the label must match the key's text exactly, such as "Sil" or
    // "Boşluk". An unknown label is reported as a failure and nothing is clicked.
    void press(TouchKeyboard* keyboard, const QString& label)
    {
        KeyboardKey* key = keyboard->keyFor(label);
        ASSERT_NE(key, nullptr) << label.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
    }

    // Changes one flag in a copy of the current values and assigns the whole set, so the other
    // preferences stay as they were.
    void setVirtualKeyboard(bool on)
    {
        PosPreferenceValues values = preferences.values();
        values.virtualKeyboard = on;
        preferences.assign(values);
    }

    test::TempFolders folders;
    std::unique_ptr<data::DatabaseService> database;
    PosPreferences preferences;
    QWidget window;
    QVBoxLayout* layout;
    QLineEdit* field;
    QStringList changes;
};

} // namespace

TEST_F(Keyboard, KeysReplaceTheSelectionOfTheFocusedField)
{
    auto* keyboard = addKeyboard(TouchKeyboardMode::alphanumeric);
    showAndFocus();
    field->setText(QStringLiteral("abc"));
    // Selects the "b" of "abc"; the key puts "x" in its place and leaves the cursor behind it, at
    // 2.
    field->setSelection(1, 1);
    press(keyboard, QStringLiteral("x"));
    // The key took no focus, so the field kept its selection and the range was replaced.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("axc"));
    EXPECT_EQ(field->cursorPosition(), 2);
    // Only the key press is reported: the setText above left no entry in the list.
    EXPECT_EQ(changes, QStringList { QStringLiteral("axc") });

    field->setText(QStringLiteral("abcd"));
    // Selects "bc" of "abcd". Delete removes the selection and no character before it, which
    // leaves "ad" with the cursor at 1, where the next two keys insert "ş" and a space.
    field->setSelection(1, 2);
    press(keyboard, QStringLiteral("Sil"));
    EXPECT_EQ(field->text(), QStringLiteral("ad"));
    EXPECT_EQ(field->cursorPosition(), 1);

    press(keyboard, QStringLiteral("ş"));
    press(keyboard, QStringLiteral("Boşluk"));
    EXPECT_EQ(field->text(), QStringLiteral("aş d"));
    EXPECT_EQ(field->cursorPosition(), 3);
}

TEST_F(Keyboard, AFieldNeverFocusedIsAppendedTo)
{
    auto* keyboard = addKeyboard(TouchKeyboardMode::numeric);
    // setText leaves the cursor at the end, so the keys add to "12" without the field ever being
    // given the focus: "123", "123.", "123.5".
    field->setText(QStringLiteral("12"));
    window.show();
    press(keyboard, QStringLiteral("3"));
    press(keyboard, QStringLiteral("."));
    press(keyboard, QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("123.5"));
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(Keyboard, DeleteAtTheStartOrOnEmptyTextDoesNothing)
{
    auto* keyboard = addKeyboard(TouchKeyboardMode::numeric);
    window.show();
    press(keyboard, QStringLiteral("Sil"));
    EXPECT_EQ(field->text(), QString());
    field->setText(QStringLiteral("45"));
    field->setCursorPosition(0);
    press(keyboard, QStringLiteral("Sil"));
    EXPECT_EQ(field->text(), QStringLiteral("45"));
    // A delete that removes nothing must not be reported as a change either; the list is still
    // empty after both presses.
    EXPECT_TRUE(changes.isEmpty());

    // With the cursor between "4" and "5", delete takes the character before it, so "5" is left
    // and the cursor moves back to 0.
    field->setCursorPosition(1);
    press(keyboard, QStringLiteral("Sil"));
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(changes, QStringList { QStringLiteral("5") });

    // A character outside the basic plane goes whole.
    field->setText(QStringLiteral("a") + QString::fromUcs4(U"\U0001F600"));
    // The emoji takes two UTF-16 units, so the text is three units long. Removing just one would
    // leave half a surrogate pair behind the "a".
    press(keyboard, QStringLiteral("Sil"));
    EXPECT_EQ(field->text(), QStringLiteral("a"));
}

TEST_F(Keyboard, EnterSubmitsAndNeverTypesALineBreak)
{
    int submitted = 0;
    // Both panels serve the same field, but only the first has a submit callback. The key that
    // ends the entry reads "Enter" on the text layout and "Tamam" on the numeric one.
    auto* withSubmit = addKeyboard(TouchKeyboardMode::alphanumeric, [&] { ++submitted; });
    auto* withoutSubmit = addKeyboard(TouchKeyboardMode::numeric);
    field->setText(QStringLiteral("ara"));
    window.show();
    press(withSubmit, QStringLiteral("Enter"));
    EXPECT_EQ(submitted, 1);
    // An empty std::function throws when called, so the panel must cope with having none; the
    // count stays at 1.
    press(withoutSubmit, QStringLiteral("Tamam"));
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(field->text(), QStringLiteral("ara"));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(Keyboard, TextLayoutHasTheTurkishRowsAndNoShift)
{
    auto* keyboard = addKeyboard(TouchKeyboardMode::alphanumeric);
    const QStringList rows { QStringLiteral("1234567890"), QStringLiteral("qwertyuıopğü"), QStringLiteral("asdfghjklşi"),
        QStringLiteral("zxcvbnmöç") };
    // The longest row has 12 keys, 624 px at 52 each, so a 900 px window leaves them at full size.
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QString& row : rows) {
        for (const QChar c : row) {
            ASSERT_NE(keyboard->keyFor(QString(c)), nullptr) << QString(c).toStdString();
            EXPECT_EQ(keyboard->keyFor(QString(c))->size(), QSize(52, 46));
        }
    }
    // A panel without room for 52-wide keys narrows them and keeps each row whole on one line.
    window.resize(520, 500);
    // The new width reaches the keys through the layout, so pending events are run before their
    // geometry is read.
    tarvo::test::drainEvents();
    for (const QString& row : rows) {
        // Positions are mapped to the panel because a key's own coordinates are relative to its
        // direct parent. The row's first key gives the top edge that the others must share.
        const int top = keyboard->keyFor(row.left(1))->mapTo(keyboard, QPoint(0, 0)).y();
        for (const QChar c : row) {
            const KeyboardKey* key = keyboard->keyFor(QString(c));
            const QRect inPanel(key->mapTo(keyboard, QPoint(0, 0)), key->size());
            EXPECT_TRUE(keyboard->rect().contains(inPanel)) << QString(c).toStdString();
            EXPECT_EQ(inPanel.top(), top) << QString(c).toStdString();
            // Keys narrow in each row, even in the one of 9, which would take only 468 px at full
            // width. The lower bound of 30 keeps them wide enough to hit.
            EXPECT_LT(key->width(), 52);
            EXPECT_GE(key->width(), 30);
        }
    }
    // The rows hold 10 + 12 + 11 + 9 = 42 characters. The other three keys are "Sil", "Boşluk" and
    // "Enter", which leaves no place for a shift key.
    EXPECT_EQ(keyboard->findChildren<KeyboardKey*>().size(), 42 + 3);
    // A key that took the focus on a click would pull it away from the field being typed into.
    for (const KeyboardKey* key : keyboard->findChildren<KeyboardKey*>())
        EXPECT_EQ(key->focusPolicy(), Qt::NoFocus) << key->label().toStdString();
    EXPECT_EQ(toString(TouchKeyboardMode::numeric), QStringLiteral("TouchKeyboardMode.numeric"));
}

TEST_F(Keyboard, CollapsingShowsOnlyTheHeaderAndKeepsTheText)
{
    auto* keyboard = addKeyboard(TouchKeyboardMode::numeric);
    field->setText(QStringLiteral("7"));
    window.show();
    // The same key pointer is used through the collapse and the reopening, so collapsing has to
    // hide the keys and not delete them.
    KeyboardKey* seven = keyboard->keyFor(QStringLiteral("7"));
    EXPECT_TRUE(seven->isVisible());
    QTest::mouseClick(keyboard->header(), Qt::LeftButton);
    EXPECT_FALSE(keyboard->isExpanded());
    EXPECT_FALSE(seven->isVisible());
    EXPECT_TRUE(keyboard->header()->isVisible());
    QTest::mouseClick(keyboard->header(), Qt::LeftButton);
    EXPECT_TRUE(seven->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("7"));
}

TEST_F(Keyboard, EveryOpenPanelFollowsThePreferenceAtOnce)
{
    auto* amount = addKeyboard(TouchKeyboardMode::numeric);
    auto* search = new KeyboardSearchField(preferences, {}, {}, &window);
    layout->addWidget(search);
    window.show();
    EXPECT_TRUE(amount->isVisible());
    EXPECT_TRUE(search->keyboard()->isVisible());

    // The checks follow with no wait or event loop between, so the panels must react within the
    // assignment itself. Only the keyboards go; the text fields stay for a physical keyboard.
    setVirtualKeyboard(false);
    EXPECT_FALSE(amount->isVisible());
    EXPECT_FALSE(search->keyboard()->isVisible());
    EXPECT_TRUE(search->lineEdit()->isVisible());
    EXPECT_TRUE(field->isVisible());

    setVirtualKeyboard(true);
    EXPECT_TRUE(amount->isVisible());
    EXPECT_TRUE(search->keyboard()->isVisible());
}

TEST_F(Keyboard, SearchFieldReportsTypingKeysAndSubmits)
{
    QStringList changed;
    QStringList submitted;
    KeyboardSearchField search(
        preferences, [&](const QString& text) { changed.append(text); }, [&](const QString& text) { submitted.append(text); });
    search.show();
    // Typed letters and panel keys go through the same callback, each with the whole text so far:
    // "s", "su", then "sut".
    QTest::keyClicks(search.lineEdit(), QStringLiteral("su"));
    QTest::mouseClick(search.keyboard()->keyFor(QStringLiteral("t")), Qt::LeftButton);
    EXPECT_EQ(changed, (QStringList { QStringLiteral("s"), QStringLiteral("su"), QStringLiteral("sut") }));
    QTest::mouseClick(search.keyboard()->keyFor(QStringLiteral("Enter")), Qt::LeftButton);
    // Return on a physical keyboard submits just as the panel's Enter does, once each and with the
    // current text.
    QTest::keyClick(search.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, (QStringList { QStringLiteral("sut"), QStringLiteral("sut") }));
}

TEST_F(Keyboard, NumericEntryDialogGivesTheKeypadTextOrNothing)
{
    NumericEntryDialog dialog(preferences, QStringLiteral("İndirim"), QStringLiteral("Oran (%)"), QStringLiteral("1"));
    dialog.show();
    // While the keypad is shown it is the only way in: the field refuses typing, and "Tamam" on
    // the keypad takes the place of the confirm button.
    EXPECT_TRUE(dialog.field()->isReadOnly());
    EXPECT_FALSE(dialog.confirmButton()->isVisible());
    QTest::mouseClick(dialog.keyboard()->keyFor(QStringLiteral("2")), Qt::LeftButton);
    QTest::mouseClick(dialog.keyboard()->keyFor(QStringLiteral(".")), Qt::LeftButton);
    QTest::mouseClick(dialog.keyboard()->keyFor(QStringLiteral("5")), Qt::LeftButton);
    QTest::mouseClick(dialog.keyboard()->keyFor(QStringLiteral("Tamam")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The keys add to the initial "1" and do not replace it, so 2, "." and 5 give "12.5".
    EXPECT_EQ(dialog.enteredText(), QStringLiteral("12.5"));

    NumericEntryDialog cancelled(preferences, QStringLiteral("Fiyat"), QStringLiteral("Yeni fiyat"), QStringLiteral("10"));
    cancelled.show();
    QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // Cancelling gives no value at all, not the initial "10", so a caller can tell it from an
    // entry left unchanged.
    EXPECT_EQ(cancelled.enteredText(), std::nullopt);
}

TEST_F(Keyboard, NumericEntryDialogTakesTypingWhileTheKeypadIsOff)
{
    setVirtualKeyboard(false);
    NumericEntryDialog dialog(preferences, QStringLiteral("Servis"), QStringLiteral("Oran"), QString());
    dialog.show();
    EXPECT_FALSE(dialog.keyboard()->isVisible());
    EXPECT_FALSE(dialog.field()->isReadOnly());
    EXPECT_TRUE(dialog.confirmButton()->isVisible());
    // Typing is filtered to what a number can hold: "a" and "x" are dropped and the comma stays.
    // The result below is the text as typed, with its comma not turned into a point.
    QTest::keyClicks(dialog.field(), QStringLiteral("7a,5x"));
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("7,5"));
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.enteredText(), QStringLiteral("7,5"));

    // Turned back on while a dialog is open: the keypad is again the only way in.
    NumericEntryDialog open(preferences, QStringLiteral("Servis"), QStringLiteral("Oran"), QString());
    open.show();
    setVirtualKeyboard(true);
    EXPECT_TRUE(open.field()->isReadOnly());
    EXPECT_TRUE(open.keyboard()->isVisible());
    // Return in the read-only field must not close the dialog.
    QTest::keyClick(open.field(), Qt::Key_Return);
    EXPECT_TRUE(open.isVisible());
}
