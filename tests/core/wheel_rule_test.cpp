#include "core/ui/kit_widgets.h"
#include "support/waits.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

void wheelDown(QWidget* control)
{
    const QPointF inside = QPointF(control->rect().center());
    QWheelEvent wheel(inside, control->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(control, &wheel);
}

// The rule every window of the program lives under (the test programs set it as the program does):
// a value changes by the wheel only where the user has put the focus.
TEST(WheelRule, OnlyAFocusedControlTakesTheWheelAndThePageScrollsOverTheOthers)
{
    QScrollArea area;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* name = new QLineEdit; // where the focus starts, as in a product's dialog
    auto* vat = new QComboBox;
    vat->addItems({ QStringLiteral("%1"), QStringLiteral("%10"), QStringLiteral("%20") });
    vat->setCurrentIndex(1);
    auto* count = new QSpinBox;
    count->setValue(5);
    auto* scale = new QSlider(Qt::Horizontal);
    scale->setRange(50, 150);
    scale->setValue(100);
    column->addWidget(name);
    column->addWidget(vat);
    column->addWidget(count);
    column->addWidget(scale);
    column->addSpacing(2000);
    area.setWidget(page);
    area.resize(300, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, kWaitLimitMs));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    for (QWidget* control : std::initializer_list<QWidget*> { vat, count, scale }) {
        SCOPED_TRACE(control->metaObject()->className());
        const int before = bar->value();
        wheelDown(control);
        EXPECT_GT(bar->value(), before);
        bar->setValue(0);
    }
    EXPECT_EQ(vat->currentIndex(), 1);
    EXPECT_EQ(count->value(), 5);
    EXPECT_EQ(scale->value(), 100);

    // A drop-down on its own, with no page around it, keeps its value too.
    QComboBox alone;
    alone.addItems({ QStringLiteral("Genel"), QStringLiteral("Tatlı") });
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    wheelDown(&alone);
    EXPECT_EQ(alone.currentIndex(), 0);

    area.activateWindow();
    count->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->hasFocus(); }, kWaitLimitMs));
    wheelDown(count);
    EXPECT_NE(count->value(), 5);
}

} // namespace
} // namespace tarvo::test
