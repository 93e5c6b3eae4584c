#pragma once

#include <QString>

namespace tarvo::core {

// What the business-type setup shows of one sector profile: its title, a one-line description and
// the name of its icon. The business profile gives one for each profile it offers.
struct SectorProfileInfo {
    QString title;
    QString description;
    QString iconName;
};

} // namespace tarvo::core
