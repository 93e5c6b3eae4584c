#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace tarvo::test {

// A private X server (Xvfb) on a display it picks itself, for the few tests that need
// a real window system. It stops when the object goes. A missing Xvfb is an error, never a skip.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const;
    QString display() const { return m_display; } // ":93"
    const QString& error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_display;
    QString m_error;
};

} // namespace tarvo::test
