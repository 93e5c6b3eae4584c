#pragma once

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tarvo::restaurant::ui {

inline const QColor kFreeGreen { 0x2E, 0x7D, 0x32 };
inline const QColor kPaymentOrange { 0xEF, 0x6C, 0x00 };
inline const QColor kApprovalPurple { 0x6A, 0x1B, 0x9A };
inline const QColor kAccentBlue { 0x15, 0x65, 0xC0 };

// A restaurant page opened over the window as a full page; it ends with a result (true: something
// changed that the page below reloads for).
class RestaurantPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Ends the page; the first call counts.
    void finish(bool result);

signals:
    void finished(bool result);

private:
    bool m_finished = false;
};

// Shows the page over the whole window of `over` without blocking and gives its result; false when
// it was left by its back arrow or went away with its window.
QCoro::Task<bool> openRestaurantPage(QWidget* over, RestaurantPage* page);

// The blue title bar of the restaurant pages: an optional back arrow, the title and icon buttons.
struct TitleBar {
    QWidget* bar = nullptr;
    QLabel* title = nullptr;
    QToolButton* back = nullptr;
};
TitleBar makeTitleBar(const QString& title, bool withBack, QWidget* parent);
// An icon button for the title bar (white on the blue bar).
QToolButton* makeTitleAction(TitleBar& bar, const QString& icon, const QString& toolTip, const QString& objectName);

// The coloured 4-second message bar of the restaurant pages.
void showPageMessage(QWidget* page, const QString& text, const QColor& colour);

} // namespace tarvo::restaurant::ui
