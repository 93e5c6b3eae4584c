#pragma once

#include <QObject>

namespace tarvo::platform {

// Tells when the program comes back to the foreground.
class ApplicationStateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void returnedToForeground();
};

// The Qt application's state: active again after it was inactive, hidden or suspended.
class QtApplicationState final : public ApplicationStateSource {
    Q_OBJECT
public:
    explicit QtApplicationState(QObject* parent = nullptr);

private:
    bool m_away = false;
};

} // namespace tarvo::platform
