#pragma once

#include <QString>
#include <QUrl>

namespace tarvo::platform {
class FileOpener;
}

namespace tarvo::core {

// The telephone link of a number as written for people: "tel:" and the number without any blanks.
QUrl telephoneLink(const QString& number);
// Dials the number when the desktop can open telephone links; otherwise nothing happens and nothing is
// shown. True when the link was handed over.
bool callSupportPhone(platform::FileOpener& opener, const QString& number);

} // namespace tarvo::core
