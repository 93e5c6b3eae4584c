#pragma once

#include <QString>

namespace tarvo::core {

// The answer to a write the signed-in session holds no right for, on every screen and service.
inline const QString kNoRightText = QStringLiteral("Bu işlem için yetkiniz yok.");

} // namespace tarvo::core
