#pragma once

#include <QString>
#include <QVariantMap>

namespace tarvo::auth {

// What the user log screens show of one row of getUserLogs; the desktop table and its spreadsheet
// export use the same texts.

// "05.03.2025 09:07"; "—" without a time, the stored text unchanged when it is no time.
QString userLogDateText(const QVariantMap& row);
// The phone's "05/03/2025 09:07" with the same fallbacks.
QString formatLogTimestamp(const QVariantMap& row);
// The user's full name when there is one (an empty name stays empty), else the user code, else
// "Sistem" for rows without a known user.
QString userLogPersonText(const QVariantMap& row);
// The action and description, "—" when missing.
QString userLogActionText(const QVariantMap& row);
QString userLogDescriptionText(const QVariantMap& row);

} // namespace tarvo::auth
