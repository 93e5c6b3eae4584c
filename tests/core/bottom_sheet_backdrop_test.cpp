#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/mobile_page_stack.h"

#include "support/waits.h"

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// A phone window with a white page and a dark band across its top.
struct PhoneWindow {
    PhoneWindow()
    {
        window.resize(400, 800);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        band = new QWidget(&window);
        band->setGeometry(0, 0, 400, 60);
        band->setAutoFillBackground(true);
        palette.setColor(QPalette::Window, QColor(0x15, 0x65, 0xC0));
        band->setPalette(palette);
        window.show();
    }
    QWidget window;
    QWidget* band = nullptr;
};

QColor dimmed(const QColor& c)
{
    const auto shade = [](int v) { return qRound(v * (1 - 0x66 / 255.0)); };
    return QColor(shade(c.red()), shade(c.green()), shade(c.blue()));
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Above the product search sheet the window behind shows dimmed: the sheet draws it itself, fully
// opaque, so a desktop that does not blend translucent windows shows the page darkened, not black.
TEST(BottomSheetBackdrop, theWindowBehindShowsDimmedNotBlack)
{
    PhoneWindow phone;
    QPointer<core::MobileSearchSheet> sheet = new core::MobileSearchSheet(QStringLiteral("Ürün veya barkod ara..."),
        [](const QString&) {}, &phone.window);
    sheet->open();
    ASSERT_TRUE(test::waitFor([&] { return sheet->isVisible() && sheet->size() == phone.window.size(); }));
    test::drainEvents();
    const QImage shown = sheet->grab().toImage();
    ASSERT_GT(shown.height(), 300);
    const QColor overBand = shown.pixelColor(200, 30);
    const QColor overPage = shown.pixelColor(200, 120);
    EXPECT_EQ(overBand.alpha(), 255);
    EXPECT_EQ(overPage.alpha(), 255);
    EXPECT_TRUE(near(overBand, dimmed(QColor(0x15, 0x65, 0xC0)))) << overBand.name().toStdString();
    EXPECT_TRUE(near(overPage, dimmed(Qt::white))) << overPage.name().toStdString();
    // The sheet itself stays white.
    EXPECT_TRUE(near(shown.pixelColor(200, 780), Qt::white)) << shown.pixelColor(200, 780).name().toStdString();
    sheet->reject();
    test::drainEvents();
}

} // namespace
