#pragma once

#include "core/ui/kit_label.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

namespace tarvo::test {

// The first and last rows of an area of a picture that hold ink; -1 for none.
inline std::pair<int, int> inkRows(const QImage& image, const QRect& area)
{
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 230) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}

// How many rows of ink a line of text takes when drawn in the font with room to spare.
inline int freeInkHeight(const QFont& font, const QString& line)
{
    const QFontMetricsF metrics(font);
    const int height = int(metrics.height()) * 3;
    QImage image(int(metrics.horizontalAdvance(line)) + 8, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(4, metrics.height() * 1.5), line);
    }
    const auto [first, last] = inkRows(image, image.rect());
    return first < 0 ? 0 : last - first + 1;
}

// Whether a widget drawn alone shows a line of text whole: inside the area (all of the widget when
// empty) the ink leaves the top and bottom rows clear, and it is as tall as the line drawn freely in
// the font, so neither the marks over Ö, Ü and İ nor a whole dot cut away above a clear row go
// unseen. A line only its widget knows (a wrapped text) is left empty: then only the rows are checked.
inline testing::AssertionResult showsLineWhole(QWidget* widget, const QFont& font, const QString& line, QRect area = {})
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    if (area.isEmpty())
        area = image.rect();
    const auto [first, last] = inkRows(image, area);
    if (first < 0)
        return testing::AssertionFailure() << "no ink in " << widget->objectName().toStdString();
    if (first <= area.top() || last >= area.bottom())
        return testing::AssertionFailure() << "ink from row " << first - area.top() << " to " << last - area.top()
                                           << " of " << area.height();
    if (!line.isEmpty()) {
        const int free = freeInkHeight(font, line);
        // A row of antialiasing may fall either side of the threshold; a cut mark is two rows or more.
        if (last - first + 1 < free - 1)
            return testing::AssertionFailure() << "ink " << last - first + 1 << " rows tall, drawn freely " << free;
    }
    return testing::AssertionSuccess();
}

// A kit label as laid out on its screen: as tall as its lines at its width, and each line whole.
inline testing::AssertionResult showsLabelWhole(core::KitLabel* label)
{
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed)
        return testing::AssertionFailure() << label->height() << " px tall at " << label->width() << " px wide, its lines take "
                                           << needed;
    const QStringList lines = label->visibleLines();
    return showsLineWhole(label, label->textFont(), lines.size() == 1 ? lines.first() : QString());
}

} // namespace tarvo::test
