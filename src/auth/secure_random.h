#pragma once

#include <QByteArray>

namespace tarvo::auth {

// Bytes from the operating system's secure random generator (libsodium, initialised on first use).
// Salts, session keys, TOTP secrets and nonces all come from here.
QByteArray secureRandomBytes(qsizetype count);

// Initialises libsodium once per process; throws std::runtime_error when it cannot.
void ensureSodium();

} // namespace tarvo::auth
