#pragma once

#include "support/screenshots.h"

#include "app/ui/branch_screens.h"
#include "branch_fixture.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPixmap>

#include <optional>

namespace tarvo::test {

// The bar that shows this text, once it does: the colour it shows on. Bars shown before it are ended.
inline std::optional<QColor> barShowing(QWidget* screen, const QString& text)
{
    std::optional<QColor> seen;
    waitFor([&] {
        core::SnackBarHost* host = core::SnackBarHost::forScreen(screen);
        core::SnackBar* bar = host ? host->visibleBar() : nullptr;
        if (!bar)
            return false;
        if (bar->text() == text) {
            seen = bar->background();
            return true;
        }
        fireTimer(host, QString::fromLatin1(core::kSnackBarTimerName));
        return false;
    });
    return seen;
}

// The text of the bar shown now, or empty.
inline QString shownBarText(QWidget* screen)
{
    core::SnackBarHost* host = core::SnackBarHost::forScreen(screen);
    core::SnackBar* bar = host ? host->visibleBar() : nullptr;
    return bar ? bar->text() : QString();
}

template <typename T = QDialog>
T* waitForDialog(QWidget* owner, const QString& name)
{
    T* found = nullptr;
    waitFor([&] {
        found = owner->findChild<T*>(name);
        return found && found->isVisible();
    });
    return found;
}

// The dialog's kit button with this caption.
inline core::KitButton* buttonOf(QWidget* owner, const QString& text)
{
    for (core::KitButton* button : owner->findChildren<core::KitButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

inline void press(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
}

inline const QColor kGreen = QColor(0x2E, 0x7D, 0x32);
inline const QColor kOrange = QColor(0xF5, 0x7C, 0x00);
inline const QColor kRed = QColor(0xC6, 0x28, 0x28);


} // namespace tarvo::test
