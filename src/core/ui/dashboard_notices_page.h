#pragma once

#include "core/ui/kit_icon.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace tarvo::core {

// One short warning of the notifications page.
struct DashboardNotice {
    QString title; // bold first line
    QString message; // the explanation beneath
    KitIcon icon; // drawn in a square tinted with the colour
    QColor color;
    std::function<void()> onTap; // empty: the notice cannot be tapped
    int priority = 0; // larger is more urgent; the list is ordered by it, highest first
};

// What the notices loader writes to the page that shows the notices. The page owns its state; the
// loader only calls these, on the UI thread.
class DashboardNoticesPage {
public:
    virtual ~DashboardNoticesPage() = default;

    // The page as an object: a load that finds it destroyed stops without touching it.
    virtual QObject* noticesPageObject() = 0;
    // Raised by every load as it starts; the page shows its progress indicator meanwhile.
    virtual void setNoticesLoading() = 0;
    // The finished list: replaces the notices and ends the loading state in one update.
    virtual void setNotices(QList<DashboardNotice> notices) = 0;

    // Loads may overlap (a pairing change during a pull-to-refresh); the one started last decides
    // the list, whichever finishes last.
    quint64 startNoticesLoad() { return ++m_noticesLoads; }
    bool isLatestNoticesLoad(quint64 load) const { return load == m_noticesLoads; }

private:
    quint64 m_noticesLoads = 0;
};

// Runs one notices load into the page. The app binds it to the database and the pairing state; the
// page runs it when it opens, on every pairing change while it is open and on pull-to-refresh.
using DashboardNoticesLoader = std::function<void(DashboardNoticesPage& page)>;

} // namespace tarvo::core
