#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

namespace tarvo::core {

// The size of the window a view is shown in: for a dialog, the window it was opened over (else the
// screen's available area); for anything else its own top-level window.
QSize hostWindowSize(const QWidget* view);
double dialogWidth(const QWidget* context, double requested);
double dialogMaxHeight(const QWidget* context, double requested);

// A dialog body sized to stay inside the window: exactly dialogWidth(requested width) wide and,
// when a height is requested, exactly dialogMaxHeight(requested height) high, otherwise as high as
// its child. It follows resizes of the window.
class DialogSizeBox : public QWidget {
    Q_OBJECT
public:
    DialogSizeBox(QWidget* child, double requestedWidth, std::optional<double> requestedHeight = std::nullopt,
        QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // Recomputes the size from the current window.
    void refit();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();

    QWidget* m_child;
    double m_requestedWidth;
    std::optional<double> m_requestedHeight;
    QPointer<QWidget> m_watched;
};

} // namespace tarvo::core
