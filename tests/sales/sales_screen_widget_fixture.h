#pragma once

#include "core/pos_preferences.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "devices/hardware_manager.h"
#include "sales/ui/cart_side.h"
#include "sales/ui/sales_screen.h"
#include "support/recording_printing_facility.h"
#include "sales_screen_state_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tarvo::test {

// The real sales screen over the state fixture's database and services, shown offscreen. The screen
// is its own SalesScreenUi, so messages are read from its message bars.
class SalesScreenWidgetTest : public SalesStateTest {
protected:
    static QVariantMap rights(std::initializer_list<std::pair<const char*, const char*>> granted)
    {
        QVariantMap modules;
        for (const auto& [module, key] : granted) {
            QVariantMap keys = modules.value(QString::fromLatin1(module)).toMap();
            keys.insert(QString::fromLatin1(key), true);
            modules.insert(QString::fromLatin1(module), keys);
        }
        return modules;
    }

    // Builds the screen for a user with the given rights, or an administrator.
    void makeScreen(std::optional<QVariantMap> permissions = std::nullopt, int width = 1280, int height = 800)
    {
        const sales::SalesScreenUser user = sales::ui::salesScreenUserFromRecord(cashierRecord(permissions));
        sales::ui::SalesScreenSetup setup {
            .services = [this, user](sales::SalesScreenUi& screenUi) { return screenServices(screenUi, user); },
            .preferences = posPreferences,
            .hardware = &hardware,
            .display = {},
            .kiosk = kiosk,
            .exitKiosk = exitKiosk,
            .actions = actions,
            .hardwareStatus = {},
            .images = {},
        };
        screen = std::make_unique<sales::ui::SalesScreen>(std::move(setup));
        screenSize = QSize(width, height);
        screen->resize(screenSize);
        QObject::connect(screen.get(), &sales::ui::SalesScreen::messageShown, screen.get(),
            [this](const QString& text, sales::MessageKind kind) { shownMessages.append({ text, kind }); });
    }

    // Shows the screen, lets its start settle and answers nothing further (no shift dialog: a shift
    // is opened beforehand unless a test wants none).
    void show()
    {
        await(categories.ensureCategoriesLoaded());
        screen->show();
        QApplication::setActiveWindow(screen.get());
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        screen->resize(screenSize); // the first show may stretch a window to its wrapped texts
        await(screen->state().reloadSalesCatalog());
        settleWork();
    }

    qint64 openShift()
    {
        auto opening = shifts.openShift(1, 100);
        return await(std::move(opening));
    }

    // A code typed by the keyboard-wedge scanner: a burst of keys and Enter, handed to the slot.
    void scanCode(const QString& code)
    {
        for (const QChar c : code) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            scanner.handleKeyEvent(key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        scanner.handleKeyEvent(enter);
        settle();
    }

    sales::ui::CartSide& cartSide() { return *screen->cartSide(); }
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return screen->findChild<T*>(name);
    }
    // Visible to the user: shown and every ancestor shown.
    bool visible(const QString& name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(screen.get());
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto& message : shownMessages)
            texts.append(message.text);
        return texts;
    }
    void pressKey(Qt::Key key, QWidget* target = nullptr)
    {
        QTest::keyClick(target ? target : screen.get(), key);
        settle();
    }

    core::PosPreferences posPreferences { *db };
    RecordingPrintingFacility printing;
    devices::HardwareManager hardware { {
                                            .load = [] { return QtFuture::makeReadyFuture(devices::HardwareSettings {}); },
                                            .save = [](devices::HardwareSettings) { return QtFuture::makeReadyFuture(true); },
                                        },
        printing, *clock };
    sales::ui::SalesScreenActions actions;
    QList<FakeSalesScreenUi::Message> shownMessages;
    QSize screenSize;
    bool kiosk = false; // the screen is built for the kiosk window
    std::function<void()> exitKiosk; // what "Kiosk Çıkış" asks of the shell
    std::unique_ptr<sales::ui::SalesScreen> screen;
};

} // namespace tarvo::test
