#include "reports/report_rows.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The shared texts of a long read must read every stored time as the one-off reading does, also when
// the day changes back and forth and when a text falls back to the full reading in between.
TEST(ReportTimeTexts, ReadAsTheOneOffReadingAcrossDaysAndFallbacks)
{
    const QStringList stored {
        QStringLiteral("2025-03-07T14:05:09.120"),
        QStringLiteral("2025-03-07T14:05:59"),
        QStringLiteral("2025-03-07 23:59:00.5"),
        QStringLiteral("2025-03-08T00:00:00.000"),
        QStringLiteral("2025-03-07T14:06:00.000"), // back to the previous day
        QStringLiteral("2025-02-30T10:00:00.000"), // no such day
        QStringLiteral("2025-03-07T24:00:00.000"), // no such hour
        QStringLiteral("2025-03-07T10:00:00."), // a point without digits
        QStringLiteral("2025-03-07T10:00:00.12x"),
        QStringLiteral("2025-03-07T10:00:00Z"), // a zone: shown in local time
        QStringLiteral("2025-03-07T10:00:00+03:00"),
        QStringLiteral("07/03/2025 18:00"),
        QStringLiteral("2025-03-0٧T10:00:00"), // a digit outside ASCII
        QStringLiteral("2025-03-07T10:00:00.000"),
        QString(""),
        QString(),
    };
    reports::ReportTimeTexts texts;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& text : stored) {
            SCOPED_TRACE(text.toStdString());
            const QByteArray bytes = text.isNull() ? QByteArray() : text.toUtf8();
            EXPECT_EQ(texts.dateAndTime(bytes), reports::reportDateAndTime(text));
        }
    }
    EXPECT_EQ(texts.dateAndTime(QByteArray("2025-03-08T09:15:00")), std::make_pair(QStringLiteral("08.03.2025"), QStringLiteral("09:15")));
}

} // namespace
