#pragma once

#include <QWidget>

#include <functional>

namespace tarvo::core {

class KitButton;

// The full page shown in place of a section the user may not open; its button runs the action given.
class AccessDeniedView : public QWidget {
    Q_OBJECT
public:
    explicit AccessDeniedView(std::function<void()> action, QWidget* parent = nullptr);
    KitButton* button() const { return m_button; }

private:
    KitButton* m_button;
};

} // namespace tarvo::core
