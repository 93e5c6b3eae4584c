#pragma once

#include "core/qr_matrix.h"

#include <QColor>
#include <QWidget>

namespace tarvo::core {

// How a QR code is drawn. The default is the sign-in look: dark on a white rounded square with a
// quiet zone of four modules, so authenticator apps read it on dark pages too.
struct QrCodeStyle {
    QrErrorCorrection level = QrErrorCorrection::medium;
    QColor moduleColour = Qt::black;
    int marginPixels = -1; // white around the modules; below 0: four modules
    bool framed = true; // a rounded hairline keeps the white square apart from a white card
};

// A QR code painted module by module; modules are whole pixels wide. The width is fixed; the height
// follows it (square).
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString& text, int size, QWidget* parent = nullptr, QrCodeStyle style = {});

    const QString& text() const { return m_text; }
    const QrMatrix& matrix() const { return m_matrix; }
    const QrCodeStyle& style() const { return m_style; }
    // Where module (0, 0) starts and how wide a module is, in the widget's pixels.
    QPoint origin() const;
    int moduleSize() const;

    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QrCodeStyle m_style;
    QrMatrix m_matrix;
    int m_size;
};

} // namespace tarvo::core
