#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

class QDialog;
class QScrollArea;

namespace tarvo::core {

// The size of the window a view is shown in: for a dialog, the window it was opened over (else the
// screen's available area); for anything else its own top-level window. Never larger than the
// available area of the screen, so a window hanging off a small screen gives no dialog that does too.
QSize hostWindowSize(const QWidget* view);
// The part of the screen a view may use: its window's screen (for a dialog, the screen of the window
// it was opened over) without task bars and docks.
QRect availableGeometryFor(const QWidget* view);
double dialogWidth(const QWidget* context, double requested);
double dialogMaxHeight(const QWidget* context, double requested);

// Keeps a dialog on its screen: whenever it is shown or changes its size (a body that fills in after
// a load, an error line that appears), it is centred again over the window it was opened from and
// moved into the available area. Calling it again for the same dialog does nothing more.
// DialogSizeBox does this for the dialog it sits in.
void keepDialogOnScreen(QDialog* dialog);

// A dialog body sized to stay inside the window: exactly dialogWidth(requested width) wide and,
// when a height is requested, exactly dialogMaxHeight(requested height) high, otherwise as high as
// its child. Either way it is never higher than the room its dialog leaves on the screen beside the
// title and the buttons: a taller child scrolls inside the box, so those stay visible. It follows
// resizes of the window and of its child.
class DialogSizeBox : public QWidget {
    Q_OBJECT
public:
    DialogSizeBox(QWidget* child, double requestedWidth, std::optional<double> requestedHeight = std::nullopt,
        QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Recomputes the size from the current window, screen and child.
    void refit();
    // The most the box may be high on its dialog's screen beside the dialog's other parts; -1 when
    // it sits in no dialog yet.
    int roomOnScreen() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void scheduleRefit();
    int childHeightFor(int width) const;

    QWidget* m_child;
    QScrollArea* m_scroll = nullptr;
    double m_requestedWidth;
    std::optional<double> m_requestedHeight;
    QPointer<QWidget> m_watched;
    bool m_refitPending = false;
};

} // namespace tarvo::core
