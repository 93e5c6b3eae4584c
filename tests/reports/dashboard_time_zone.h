#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tarvo::test {

// The dashboard steps days by 24 hours, which holds in Turkey (no summer time); its tests run in
// that zone and put the process's zone back afterwards.
class IstanbulTimeZone {
public:
    IstanbulTimeZone()
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Istanbul");
        tzset();
    }
    ~IstanbulTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    IstanbulTimeZone(const IstanbulTimeZone&) = delete;
    IstanbulTimeZone& operator=(const IstanbulTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace tarvo::test
