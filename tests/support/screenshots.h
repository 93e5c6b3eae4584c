#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

namespace tarvo::test {

// A screen grabbed into the folder TARVO_SCREENSHOTS names, for a look by eye; nothing without it.
inline void keepScreenshot(QWidget* widget, const QString& name)
{
    const QByteArray folder = qgetenv("TARVO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QApplication::processEvents(); // layouts and texts still posted show in the picture
    widget->grab().save(QDir(QString::fromUtf8(folder)).filePath(name + QStringLiteral(".png")));
}

// The same at each of the window sizes a shop's screens come in ("<name>-<width>x<height>"); the
// widget gets its own size back afterwards, so the test goes on as before.
inline void keepScreenshotsAt(QWidget* widget, const QString& name,
    const QList<QSize>& sizes = { QSize(1366, 768), QSize(1024, 700) })
{
    if (qgetenv("TARVO_SCREENSHOTS").isEmpty())
        return;
    const QSize own = widget->size();
    for (const QSize& size : sizes) {
        widget->resize(size);
        QApplication::processEvents();
        keepScreenshot(widget, QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }
    widget->resize(own);
    QApplication::processEvents();
}

} // namespace tarvo::test
