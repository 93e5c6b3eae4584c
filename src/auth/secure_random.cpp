#include "auth/secure_random.h"

#include <sodium.h>

#include <stdexcept>

namespace tarvo::auth {

void ensureSodium()
{
    // sodium_init is thread-safe and returns 1 when already initialised.
    static const int result = sodium_init();
    if (result < 0)
        throw std::runtime_error("Güvenli rastgele sayı üreteci başlatılamadı");
}

QByteArray secureRandomBytes(qsizetype count)
{
    ensureSodium();
    QByteArray bytes(count, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes;
}

} // namespace tarvo::auth
