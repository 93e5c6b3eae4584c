#include "auth/qr_matrix.h"

#include <qrencode.h>

#include <memory>

namespace tarvo::auth {

QrMatrix encodeQrMatrix(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
            QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.reserve(qsizetype(code->width) * code->width);
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.modules.append((code->data[i] & 1) != 0);
    return matrix;
}

} // namespace tarvo::auth
