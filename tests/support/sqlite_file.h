#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::test {

// Direct access to a database file behind the service's back, to prepare files and inspect them.
void execOnFile(const QString& path, const QString& sql);
QString scalarOnFile(const QString& path, const QString& sql);
QStringList columnOnFile(const QString& path, const QString& sql); // first column of every row
QByteArray fileBytes(const QString& path);

// Collects the warning lines the program logs while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    int count(const QString& containing) const;
};

} // namespace tarvo::test
