#pragma once

#include <QSize>
#include <QWidget>

class QScrollArea;

namespace tarvo::app::ui {

// The main window: one page filling it, and no layout, so the minimum size the window manager sets
// stays in force. A page given a minimum never gets smaller than that on a screen that can show the
// desktop layout: on a screen smaller than the minimum the window fits the screen and the page
// scrolls inside it, so no control is cut off. On a screen narrower than 600 the page takes the
// screen's size, so that the width rule shows the phone layout.
class MainWindowFrame final : public QWidget {
public:
    explicit MainWindowFrame(QWidget* parent = nullptr);

    void setPage(QWidget* page, QSize minimum = QSize());
    QWidget* page() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // Maximised on the available area of its screen (without task bars and docks).
    void showOnAvailableArea();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMinimum();

    QScrollArea* m_scroll;
    QSize m_minimum;
};

} // namespace tarvo::app::ui
