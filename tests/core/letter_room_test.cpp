#include "core/ui/kit_label.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Rows of the label's own picture that hold ink.
std::pair<int, int> inkRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 230) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}

// A label drawn in its own height leaves the top and bottom rows clear: nothing of the dots of Ö and
// İ, the breve of Ğ or the tails of ş and ç is cut off, at any size the text scale makes and with the
// line heights the screens set.
TEST(LetterRoom, TurkishCapitalsAndTailsShowWholeInALabelsOwnHeight)
{
    for (const qreal size : { 9.0, 10.0, 12.0, 13.0, 14.0, 16.0, 18.0, 20.0, 24.0, 28.0, 36.0 }) {
        for (const qreal lineHeight : { 0.0, 1.0, 1.2, 1.35 }) {
            for (const int weight : { 400, 700, 900 }) {
                SCOPED_TRACE(testing::Message() << size << " px, line " << lineHeight << ", weight " << weight);
                core::KitLabel label(QStringLiteral("ÖÜĞŞÇİ Önizleme\nİskonto şç"), { size, weight, Qt::black });
                label.setLineHeight(lineHeight);
                label.resize(label.sizeHint().width(), label.heightForWidth(label.sizeHint().width()));
                QImage image(label.size(), QImage::Format_ARGB32);
                image.fill(Qt::white);
                label.render(&image);
                const auto [first, last] = inkRows(image);
                ASSERT_GE(first, 0);
                EXPECT_GT(first, 0);
                EXPECT_LT(last, image.height() - 1);
            }
        }
    }
}

} // namespace
} // namespace tarvo::test
