/*
 * Follows one dialog from opening to deletion: it is found under its host by object name, closed
 * by a click, and watched through a guarded pointer until the object itself is gone.
 */
#include "catalog_editor_fixture.h"

#include "catalog/ui/modifier_groups_screen.h"
#include "core/ui/kit_button.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

namespace tarvo::test {
namespace {

class ModifierGroupsWindowTest : public CatalogEditorTest { };

// The modifier management window opened from the settings card closes with its own "Kapat" button,
// whole on a 1024 x 700 screen.
TEST_F(ModifierGroupsWindowTest, theWindowClosesWithItsCloseButton)
{
    QWidget host;
    host.resize(1024, 700);
    host.show();
    catalog::ui::openModifierGroupsPage(editorServices(), &host);
    QPointer<QDialog> window = host.findChild<QDialog*>(QStringLiteral("modifierGroupsWindow"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return window && window->isVisible(); }));
    auto* close = window->findChild<core::KitButton*>(QStringLiteral("modifierGroupsClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Kapat"));
    EXPECT_TRUE(close->isVisible());
    // The button's rectangle is mapped into window coordinates, so a button cut off at any edge
    // fails here.
    EXPECT_TRUE(window->rect().contains(QRect(close->mapTo(window, QPoint(0, 0)), close->size())));
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !window || window->isHidden(); }));
    // Hiding comes before deletion, so pending events must run before the guarded pointer can turn
    // null.
    drainEvents();
    EXPECT_FALSE(window) << "the window is gone once closed";
}

} // namespace
} // namespace tarvo::test
