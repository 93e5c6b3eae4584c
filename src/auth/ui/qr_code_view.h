#pragma once

#include "auth/qr_matrix.h"

#include <QWidget>

namespace tarvo::auth::ui {

// A QR code painted module by module, dark on a white square with a quiet zone of at least four
// modules, so authenticator apps read it on dark pages too. Modules are whole pixels wide.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString& text, int size, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    const QrMatrix& matrix() const { return m_matrix; }
    // Where module (0, 0) starts and how wide a module is, in the widget's pixels.
    QPoint origin() const;
    int moduleSize() const;

    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QrMatrix m_matrix;
    int m_size;
};

} // namespace tarvo::auth::ui
