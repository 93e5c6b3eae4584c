#include "core/ui/drop_shadow_effect.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace tarvo::core;

namespace {

// A label casting a shadow onto a plain page, the way a page header does.
struct ShadowPage {
    QWidget page;
    QLabel* label = nullptr;

    explicit ShadowPage(QGraphicsDropShadowEffect* effect)
    {
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor(0xF4, 0xF7, 0xFB));
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 24, 24, 24);
        label = new QLabel(QStringLiteral("Cari Hesaplar"), &page);
        QFont font = label->font();
        font.setPixelSize(28);
        font.setBold(true);
        label->setFont(font);
        effect->setParent(label);
        effect->setColor(QColor(0, 0, 0, 120));
        effect->setBlurRadius(12);
        effect->setOffset(0, 4);
        label->setGraphicsEffect(effect);
        column->addWidget(label);
        column->addStretch();
        page.resize(360, 140);
        page.show();
        QApplication::processEvents();
    }

    QImage picture() { return page.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

// The largest difference of any colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}

} // namespace

// The kept shadow looks as the plain effect does (blending in another order may move a channel by a
// step or two), painted again or not, and follows what casts it when that changes.
TEST(CachedDropShadowEffect, PaintsWhatThePlainEffectPaintsAndFollowsItsWidget)
{
    constexpr int kRounding = 2;
    ShadowPage cached(new CachedDropShadowEffect);
    ShadowPage plain(new QGraphicsDropShadowEffect);
    ASSERT_EQ(cached.picture().size(), plain.picture().size());

    const QImage first = cached.picture();
    EXPECT_LE(largestDifference(first, plain.picture()), kRounding);
    EXPECT_EQ(cached.picture(), first);

    for (ShadowPage* page : { &cached, &plain })
        page->label->setText(QStringLiteral("Müşteriler"));
    QApplication::processEvents();
    const QImage changed = cached.picture();
    EXPECT_GT(largestDifference(changed, first), 16);
    EXPECT_LE(largestDifference(changed, plain.picture()), kRounding);

    auto* effect = static_cast<QGraphicsDropShadowEffect*>(cached.label->graphicsEffect());
    auto* plainEffect = static_cast<QGraphicsDropShadowEffect*>(plain.label->graphicsEffect());
    for (QGraphicsDropShadowEffect* e : { effect, plainEffect })
        e->setColor(QColor(0xC6, 0x28, 0x28, 160));
    QApplication::processEvents();
    EXPECT_LE(largestDifference(cached.picture(), plain.picture()), kRounding);
    EXPECT_GT(largestDifference(cached.picture(), changed), 16);
}
