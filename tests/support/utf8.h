#pragma once

#include <QString>

// Tests write their Turkish texts as UTF-8 literals.
inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }
