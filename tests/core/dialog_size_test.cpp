#include "core/dialog_size.h"
#include "core/ui/dialog_size_box.h"

#include "support/waits.h"
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvo::core;

TEST(DialogSize, ClampsToTheWindow)
{
    const struct {
        double window;
        double requested;
        double width;
    } widths[] = {
        { 1024, 360, 360 },
        { 300, 360, 268 },
        { 292, 200, 260 }, // the smallest window where the lower bound still holds
        { 1024, 200, 260 },
        { 1024, 2000, 992 },
        // Too small for 260: the window's bound wins, and nothing goes below 0.
        { 250, 360, 218 },
        { 250, 200, 218 },
        { 20, 360, 0 },
        { 0, 360, 0 },
    };
    for (const auto& c : widths)
        EXPECT_DOUBLE_EQ(dialogWidth(c.window, c.requested), c.width) << c.window << " / " << c.requested;

    const struct {
        double window;
        double requested;
        double height;
    } heights[] = {
        { 700, 520, 520 }, // bound 582
        { 500, 520, 402 },
        { 700, 150, 200 },
        { 276, 520, 200.4 },
        { 250, 150, 177 }, // bound 177 is below 200: the bound wins
        { 40, 520, 0 },
    };
    for (const auto& c : heights)
        EXPECT_NEAR(dialogMaxHeight(c.window, c.requested), c.height, 1e-9) << c.window << " / " << c.requested;
}

TEST(DialogSizeBox, FollowsTheWindowItWasOpenedOver)
{
    QWidget window;
    window.resize(300, 700);
    window.show();
    QDialog dialog(&window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new DialogSizeBox(new QLabel(QStringLiteral("Gövde")), 360, 520.0);
    layout->addWidget(box);
    dialog.show();
    EXPECT_EQ(box->width(), 268);
    EXPECT_EQ(box->height(), 520);

    window.resize(1024, 500);
    tarvo::test::drainEvents();
    EXPECT_EQ(box->width(), 360);
    EXPECT_EQ(box->height(), 402);

    // Without a requested height the box is as high as its child.
    auto* line = new QLabel(QStringLiteral("Satır"));
    auto* free = new DialogSizeBox(line, 420);
    layout->addWidget(free);
    free->show();
    EXPECT_EQ(free->width(), 420);
    EXPECT_EQ(free->height(), line->sizeHint().height());
}

// A dialog placed while it shows only a little and then filled in (a load, a list, an error line):
// it ends centred over its window and inside the screen. A body taller than the screen scrolls inside
// its box while the title and the buttons stay on the screen; a dialog without a box is moved up.
TEST(DialogSizeBox, AGrowingDialogStaysOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto onScreen = [&](const QWidget* widget) {
        return area.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    };
    for (const bool withBox : { true, false }) {
        SCOPED_TRACE(withBox ? "body in a box" : "no box");
        QDialog dialog(&window);
        auto* layout = new QVBoxLayout(&dialog);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* title = new QLabel(QStringLiteral("Güvenlik kurulumu"));
        layout->addWidget(title);
        auto* body = new QWidget;
        auto* rows = new QVBoxLayout(body);
        rows->addWidget(new QLabel(QStringLiteral("Yükleniyor…")));
        DialogSizeBox* box = nullptr;
        if (withBox) {
            box = new DialogSizeBox(body, 420);
            layout->addWidget(box);
        } else {
            keepDialogOnScreen(&dialog);
            layout->addWidget(body);
        }
        auto* save = new QPushButton(QStringLiteral("Kaydet"));
        layout->addWidget(save);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const int before = dialog.height();

        // With a box far more than the screen holds; without one, a form that still fits but would
        // run off the bottom from where the small dialog was placed.
        const int lines = withBox ? 80 : (area.height() / 2) / QFontMetrics(title->font()).height();
        for (int i = 0; i < lines; ++i)
            rows->addWidget(new QLabel(QStringLiteral("Satır %1").arg(i)));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return dialog.height() > before && area.contains(dialog.frameGeometry()) && onScreen(save) && onScreen(title); },
            5000))
            << dialog.frameGeometry().y() << "+" << dialog.frameGeometry().height() << " on " << area.height();
        EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - window.frameGeometry().center().x()), 1);
        if (box) {
            EXPECT_GT(box->scrollArea()->verticalScrollBar()->maximum(), 0);
            EXPECT_LT(box->height(), body->sizeHint().height());
        } else {
            EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - window.frameGeometry().center().y()), 1);
        }
    }
}
