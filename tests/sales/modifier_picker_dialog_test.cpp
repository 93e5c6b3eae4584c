/*
 * Drives the modifier picker sheet through real mouse and key events and checks what its caller
 * receives. showModifierPicker opens the sheet at once and returns a pending result, so each test
 * operates the sheet first and awaits the result last. The result is the list of chosen modifiers
 * after a valid add, or nullopt when the sheet is left in another way. The fixture supplies the
 * parent window and the groups whose rules the tests exercise.
 */
#include "sales/ui/modifier_picker_dialog.h"

#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"

#include "support/await.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using sales::ModifierGroup;
using sales::ModifierOption;
using sales::ui::ModifierPickerDialog;

ModifierOption option(qint64 id, const QString& name, double delta, bool isDefault = false)
{
    ModifierOption o;
    o.id = id;
    o.name = name;
    o.priceDelta = delta;
    o.isDefault = isDefault;
    return o;
}

// Holds the window that the sheet opens in and three groups with different rules: one required
// choice, up to two optional sauces, and a drink that is not marked required but has a minimum of
// 1.
class ModifierPicker : public ::testing::Test {
protected:
    ModifierPicker()
    {
        // The window is shown before a sheet opens, because the tests wait for the sheet to be
        // exposed and click on it.
        window.resize(800, 600);
        window.show();
        ModifierGroup size;
        size.id = 1;
        size.name = QStringLiteral("Boy");
        size.isRequired = true;
        size.maxSelect = 1;
        size.options = { option(11, QStringLiteral("Küçük"), -2.5), option(12, QStringLiteral("Büyük"), 4) };
        ModifierGroup sauces;
        sauces.id = 2;
        sauces.name = QStringLiteral("Sos");
        sauces.maxSelect = 2;
        sauces.options = { option(21, QStringLiteral("Ketçap"), 0, true), option(22, QStringLiteral("Mayonez"), 0),
            option(23, QStringLiteral("Acı"), 1) };
        ModifierGroup drink;
        drink.id = 3;
        drink.name = QStringLiteral("İçecek");
        drink.maxSelect = 1;
        // With isRequired left unset the group opens with nothing chosen, yet the minimum still
        // blocks adding until a drink is picked. The broken rule test relies on this.
        drink.minSelect = 1;
        drink.options = { option(31, QStringLiteral("Ayran"), 0), option(32, QStringLiteral("Kola"), 3) };
        groups = { size, sauces, drink };
    }

    // Finds the sheet among the window's children and gives null when none is left. With two
    // sheets alive it could return the wrong one, so a test that opens several has to wait for the
    // old one to go.
    ModifierPickerDialog* openDialog() { return window.findChild<ModifierPickerDialog*>(); }

    // A failed ASSERT here leaves only this helper, not the calling test, so the test goes on with
    // its next check.
    static void tap(ModifierPickerDialog* dialog, qint64 group, qint64 option)
    {
        QAbstractButton* row = dialog->optionButton(group, option);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
    }
    // The row and the indicator inside it are separate buttons with their own checked state, so
    // both are compared before the row's state is returned. The group and option must name an
    // existing row.
    static bool checked(ModifierPickerDialog* dialog, qint64 group, qint64 option)
    {
        QAbstractButton* row = dialog->optionButton(group, option);
        auto* indicator = row->findChild<QAbstractButton*>(QStringLiteral("indicator"));
        EXPECT_EQ(indicator->isChecked(), row->isChecked());
        return row->isChecked();
    }
    static QString shownTotal(ModifierPickerDialog* dialog)
    {
        return dialog->findChild<core::KitLabel*>(QStringLiteral("pickerTotal"))->text();
    }
    // The snack bar is looked up on the group list and not on the dialog, since that is where its
    // host is attached. No host or no visible bar gives an empty text.
    static QString message(ModifierPickerDialog* dialog)
    {
        const core::SnackBarHost* host
            = core::SnackBarHost::existingFor(dialog->findChild<QWidget*>(QStringLiteral("groupList")));
        return host && host->visibleBar() ? host->visibleBar()->text() : QString();
    }

    QWidget window;
    QList<ModifierGroup> groups;
};

TEST_F(ModifierPicker, OpensPrefilledAndFollowsTheSelectionRulesWithARunningTotal)
{
    auto picking = sales::ui::showModifierPicker(&window, groups, QStringLiteral("Hamburger"), 100);
    ModifierPickerDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_GT(dialog->sheet()->height(), 0);

    // Required single choice starts on its first option; the default sauce is on; the optional drink is empty.
    EXPECT_TRUE(checked(dialog, 1, 11));
    EXPECT_TRUE(checked(dialog, 2, 21));
    EXPECT_FALSE(checked(dialog, 3, 31));
    EXPECT_FALSE(checked(dialog, 3, 32));
    // The base price of 100 plus the preselected options: -2.50 for the small size and 0 for the
    // default sauce.
    EXPECT_EQ(shownTotal(dialog), QStringLiteral("97.50 ₺"));

    // The negative delta is shown with its own minus, the positive one with "+", a zero one not at all.
    auto deltaOf = [dialog](qint64 group, qint64 option) {
        auto* label = dialog->optionButton(group, option)->findChild<core::KitLabel*>(QStringLiteral("priceDelta"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(deltaOf(1, 11), QStringLiteral("-2.50 ₺"));
    EXPECT_EQ(deltaOf(1, 12), QStringLiteral("+4.00 ₺"));
    EXPECT_EQ(deltaOf(2, 21), QString());

    tap(dialog, 1, 11); // the chosen size cannot be cleared
    EXPECT_TRUE(checked(dialog, 1, 11));
    // In a group with a maximum of 1 a tap on another option replaces the choice, so nothing has
    // to be cleared first.
    tap(dialog, 1, 12);
    EXPECT_FALSE(checked(dialog, 1, 11));
    EXPECT_TRUE(checked(dialog, 1, 12));

    tap(dialog, 2, 22);
    tap(dialog, 2, 23); // third sauce at max 2: ignored
    EXPECT_TRUE(checked(dialog, 2, 21));
    EXPECT_TRUE(checked(dialog, 2, 22));
    EXPECT_FALSE(checked(dialog, 2, 23));
    // Clearing one sauce brings the group below its maximum of 2, so the option refused before can
    // now be chosen.
    tap(dialog, 2, 21);
    tap(dialog, 2, 23);
    EXPECT_FALSE(checked(dialog, 2, 21));
    EXPECT_TRUE(checked(dialog, 2, 23));
    // 100 + 4 for the large size + 0 for Mayonez + 1 for Acı. The cleared and refused taps left
    // nothing behind in the total, and the drink below adds 3 more.
    EXPECT_EQ(shownTotal(dialog), QStringLiteral("105.00 ₺"));

    tap(dialog, 3, 32);
    EXPECT_EQ(shownTotal(dialog), QStringLiteral("108.00 ₺"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);

    const std::optional<QList<sales::CartLineModifier>> chosen = await(std::move(picking));
    ASSERT_TRUE(chosen.has_value());
    QStringList names;
    for (const sales::CartLineModifier& m : *chosen)
        names.append(m.group_name + QStringLiteral(":") + m.option_name);
    EXPECT_EQ(names, (QStringList { "Boy:Büyük", "Sos:Mayonez", "Sos:Acı", "İçecek:Kola" }));
}

TEST_F(ModifierPicker, ABrokenRuleIsShownAndTheSheetStaysOpen)
{
    auto picking = sales::ui::showModifierPicker(&window, groups, QStringLiteral("Hamburger"), 100);
    ModifierPickerDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Nothing has been tapped yet: size and sauce already meet their rules through the
    // preselection, so the drink is the one group that can refuse.
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(message(dialog), QStringLiteral("İçecek: en az 1 seçim yapın"));
    // The message leaves the add button free.
    QWidget* add = dialog->addButton();
    const QRect addArea(add->mapTo(dialog, QPoint(0, 0)), add->size());
    EXPECT_EQ(dialog->childAt(addArea.center()), add);
    EXPECT_FALSE(dialog->chosen().has_value());

    tap(dialog, 3, 31);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    const std::optional<QList<sales::CartLineModifier>> chosen = await(std::move(picking));
    ASSERT_TRUE(chosen.has_value());
    // The two preselected options count as chosen although they were never tapped, and the drink
    // is the third.
    ASSERT_EQ(chosen->size(), 3);
    EXPECT_EQ(chosen->at(0).option_id, 11);
    // The chosen modifier keeps its negative delta, so the cart line becomes cheaper just as the
    // sheet showed.
    EXPECT_EQ(chosen->at(0).price_delta, -2.5);
}

TEST_F(ModifierPicker, EveryOtherWayOutGivesNothing)
{
    // The point (20, 20) lies above the sheet, which covers the lower three quarters of the
    // dialog. Destroying the sheet must also complete the pending result, or its caller would wait
    // forever.
    const struct {
        const char* label;
        std::function<void(ModifierPickerDialog*)> leave;
    } ways[] = {
        { "close button", [](ModifierPickerDialog* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); } },
        { "tap on the dimmed window", [](ModifierPickerDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(20, 20)); } },
        { "Escape", [](ModifierPickerDialog* d) { QTest::keyClick(d, Qt::Key_Escape); } },
        { "sheet destroyed first", [](ModifierPickerDialog* d) { delete d; } },
    };
    for (const auto& way : ways) {
        window.show();
        auto picking = sales::ui::showModifierPicker(&window, groups, QStringLiteral("Tost"), 50);
        ModifierPickerDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << way.label;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << way.label;
        tap(dialog, 3, 31); // a valid selection is still not taken
        way.leave(dialog);
        EXPECT_EQ(await(std::move(picking)), std::nullopt) << way.label;
        // This wait also prepares the next round, where openDialog has to find the new sheet and
        // not the one just closed.
        EXPECT_TRUE(test::waitFor([&] { return openDialog() == nullptr; })) << way.label; // the closed sheet deletes itself
    }
}

TEST_F(ModifierPicker, NoGroupsGiveAnEmptyChoiceWithoutASheet)
{
    // The row has a name but no id, so no group comes out of it. The result is an empty list and
    // not nullopt, which lets the caller tell a product without choices from a cancelled picker.
    auto picking = sales::ui::showModifierPickerForRows(
        &window, { QVariantMap { { "name", QStringLiteral("kimliksiz") } } }, QStringLiteral("Su"), 5);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(await(std::move(picking)), QList<sales::CartLineModifier> {});
}

TEST_F(ModifierPicker, TheHandleDragsTheSheetWithinItsLimits)
{
    auto picking = sales::ui::showModifierPicker(&window, groups, QStringLiteral("Tost"), 50);
    ModifierPickerDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const int windowHeight = dialog->height();
    // The sheet opens at three quarters of the height, cut to whole pixels: 450 in a dialog 600
    // high.
    EXPECT_EQ(dialog->sheet()->height(), int(windowHeight * 0.75));
    EXPECT_EQ(dialog->sheet()->geometry().bottom(), dialog->rect().bottom());

    auto* handle = dialog->findChild<QWidget*>(QStringLiteral("dragHandle"));
    ASSERT_NE(handle, nullptr);
    // The position inside the handle stays the same in both events and only the global y changes,
    // so the drag distance must come from the global position. This holds while the handle itself
    // moves with the sheet.
    auto drag = [handle](int fromY, int toY) {
        const QPointF start(handle->width() / 2.0, 5);
        QMouseEvent press(QEvent::MouseButtonPress, start, QPointF(0, fromY), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, start, QPointF(0, toY), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
    };
    // In a dialog 600 high this is 60 pixels up: 450 + 60 = 510, or 0.85 of the height.
    drag(500, 500 - windowHeight / 10); // up by a tenth of the window
    EXPECT_NEAR(dialog->heightFraction(), 0.85, 0.01);
    drag(500, 0); // far up: stops at 95 %
    EXPECT_EQ(dialog->sheet()->height(), int(windowHeight * 0.95));
    drag(0, 5000); // far down: stops at 45 %
    EXPECT_EQ(dialog->sheet()->height(), int(windowHeight * 0.45));
    // Resizing moves the top edge only, the sheet stays attached to the bottom of the dialog.
    EXPECT_EQ(dialog->sheet()->geometry().bottom(), dialog->rect().bottom());
    dialog->reject();
    EXPECT_EQ(await(std::move(picking)), std::nullopt);
}

} // namespace
} // namespace tarvo::test
