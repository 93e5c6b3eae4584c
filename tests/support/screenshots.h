#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QWidget>

namespace tarvo::test {

// A screen grabbed into the folder TARVO_SCREENSHOTS names, for a look by eye; nothing without it.
inline void keepScreenshot(QWidget* widget, const QString& name)
{
    const QByteArray folder = qgetenv("TARVO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    widget->grab().save(QDir(QString::fromUtf8(folder)).filePath(name + QStringLiteral(".png")));
}

} // namespace tarvo::test
