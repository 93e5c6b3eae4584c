#include "core/dialog_size.h"
#include "core/ui/dialog_size_box.h"

#include <QDialog>
#include <QLabel>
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
    QTest::qWait(1);
    EXPECT_EQ(box->width(), 360);
    EXPECT_EQ(box->height(), 402);

    // Without a requested height the box is as high as its child.
    auto* free = new DialogSizeBox(new QLabel(QStringLiteral("Satır")), 420);
    layout->addWidget(free);
    free->show();
    EXPECT_EQ(free->width(), 420);
    EXPECT_EQ(free->minimumHeight(), 0);
    EXPECT_EQ(free->maximumHeight(), QWIDGETSIZE_MAX);
}
