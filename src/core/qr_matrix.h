#pragma once

#include <QList>
#include <QString>

namespace tarvo::core {

// Error correction levels of libqrencode: a higher level survives more damage but needs more modules.
enum class QrErrorCorrection { low, medium, quartile, high };

// The modules of a QR code (libqrencode, byte mode), row by row; true is a dark module. Empty when
// the text cannot be encoded.
struct QrMatrix {
    int size = 0; // modules per side, without the quiet zone
    QList<bool> modules;

    bool isEmpty() const { return size == 0; }
    bool dark(int x, int y) const { return modules.at(y * size + x); }
};

QrMatrix encodeQrMatrix(const QString& text, QrErrorCorrection level = QrErrorCorrection::medium);

} // namespace tarvo::core
