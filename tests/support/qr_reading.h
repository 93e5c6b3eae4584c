#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace tarvo::test {

// What an outside reader (zbarimg) decodes from a painted code; empty when it reads nothing in time.
inline QString decodedByZbar(QWidget* view)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    const QImage image = view->grab().toImage();
    image.scaled(image.size() * 2).save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), path });
    if (!zbar.waitForFinished(20000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace tarvo::test
