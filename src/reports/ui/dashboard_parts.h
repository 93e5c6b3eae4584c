#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace tarvo::reports::ui {

// The dashboard's scrolling page; it reports each new width so the groups can rearrange.
class DashboardContent : public QWidget {
    Q_OBJECT
public:
    DashboardContent(std::function<void(int width)> onWidth, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void(int)> m_onWidth;
};

// A thin rounded bar filled to a fraction, clamped to 0…1.
class ShareBar : public QWidget {
    Q_OBJECT
public:
    ShareBar(double fraction, const QColor& fill, const QColor& track, QWidget* parent = nullptr);
    double fraction() const { return m_fraction; } // as drawn

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_fill;
    QColor m_track;
};

} // namespace tarvo::reports::ui
