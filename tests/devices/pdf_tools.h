/*
 * Lets tests inspect a generated PDF by writing it to a temporary folder, running command-line
 * tools on it and parsing what they print. The readers go through write() and run(), which report
 * trouble as gtest expectations, so a test carries on with whatever output it got. The readers
 * share one file name, and each call overwrites the file of the one before. The tools are started
 * by bare name and so must be on the PATH.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSizeF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {

// pdftotext with -layout keeps each printed row on one line, so a row is checked as label and value
// separated by spaces.
inline bool hasRow(const QString& text, const QString& label, const QString& value)
{
    // Label and value are escaped so that dots or brackets in them match literally. The value must
    // end its line: label "Toplam" with value "10,00" matches "Toplam     10,00" but not "Toplam
    // 10,00 TL".
    return QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(R"(\s+)")
        + QRegularExpression::escape(value) + QStringLiteral(R"(\s*$)"), QRegularExpression::MultilineOption)
        .match(text)
        .hasMatch();
}

// Reads PDFs back through poppler and zbar, as an outside reader would.
class PdfTools {
public:
    PdfTools() { EXPECT_TRUE(m_dir.isValid()); }

    QString write(const QByteArray& pdf, const QString& name = QStringLiteral("page.pdf"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // The file is flushed and closed when the QFile leaves scope, so a tool given the returned
        // path reads the complete content.
        return path;
    }

    static QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // This is false when the program cannot be started as well as when it runs for more than
        // 30 seconds, so the message names the program.
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString text(const QByteArray& pdf, bool layout = true)
    {
        QStringList args;
        if (layout)
            args << QStringLiteral("-layout");
        // The dash makes pdftotext write to standard output, where run() collects it, instead of
        // to a file beside the PDF.
        args << write(pdf) << QStringLiteral("-");
        return run(QStringLiteral("pdftotext"), args);
    }
    // The page size as "W x H" in points.
    QSizeF pageSize(const QByteArray& pdf)
    {
        const QString info = run(QStringLiteral("pdfinfo"), { write(pdf) });
        const auto match = QRegularExpression(QStringLiteral(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)")).match(info);
        EXPECT_TRUE(match.hasMatch()) << info.toStdString();
        // "Page size: 164.41 x 300 pts" gives a width of 164.41 and a height of 300. Without a
        // match the captures are empty and both become 0.
        return { match.captured(1).toDouble(), match.captured(2).toDouble() };
    }
    int pageCount(const QByteArray& pdf)
    {
        const QString info = run(QStringLiteral("pdfinfo"), { write(pdf) });
        // Without a "Pages:" line the capture is empty and the count is 0.
        return QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(info).captured(1).toInt();
    }
    QString fonts(const QByteArray& pdf) { return run(QStringLiteral("pdffonts"), { write(pdf) }); }
    // The Code 128 symbols found on the page rendered at 300 dpi.
    QStringList barcodes(const QByteArray& pdf)
    {
        // The prefix has no extension: with -png and -singlefile, pdftoppm renders one page and
        // adds just ".png", without a page number.
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        run(QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), write(pdf), prefix });
        // Started directly and not through run(), which expects exit code 0: zbarimg exits with
        // another code when it finds no symbol, and here that simply gives an empty list.
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("-q"), QStringLiteral("--raw"), prefix + ".png" });
        EXPECT_TRUE(zbar.waitForFinished(30000));
        return QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace tarvo::test
