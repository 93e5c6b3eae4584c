/*
 * Encodes text as UTF-8 bytes with libqrencode and copies the symbol into a plain row-by-row list
 * of dark flags, so callers hold no library memory; empty text or a failed encoding gives an empty
 * matrix.
 */
#include "core/qr_matrix.h"

#include <qrencode.h>

#include <memory>

namespace tarvo::core {

namespace {

QRecLevel qrencodeLevel(QrErrorCorrection level)
{
    switch (level) {
    case QrErrorCorrection::low:
        return QR_ECLEVEL_L;
    case QrErrorCorrection::medium:
        return QR_ECLEVEL_M;
    case QrErrorCorrection::quartile:
        return QR_ECLEVEL_Q;
    case QrErrorCorrection::high:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

} // namespace

QrMatrix encodeQrMatrix(const QString& text, QrErrorCorrection level)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    // Version 0 lets the library pick the symbol size that fits. The deleter frees the result on
    // every return.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
            qrencodeLevel(level)),
        &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.reserve(qsizetype(code->width) * code->width);
    // The lowest bit of a module byte is its colour; the other bits describe its role in the
    // symbol and are masked off.
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.modules.append((code->data[i] & 1) != 0);
    return matrix;
}

} // namespace tarvo::core
