#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace tarvo::core {

// A spinning progress arc; it turns only while it is shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size, qreal stroke, const QColor& color, QWidget* parent = nullptr);
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_stroke;
    QColor m_color;
    int m_angle = 0;
    QTimer m_timer;
};

// A spinner alone in the middle of a page, for a page whose rows are being read.
QWidget* centredSpinner(QWidget* parent);

} // namespace tarvo::core
