#pragma once

#include <QWidget>

#include <functional>

namespace tarvo::core {

class KitButton;
class KitLabel;

// The plain page of a section whose screen has not been built: its menu label as the title, and,
// for the sales section, the button that leaves kiosk mode.
class SectionPlaceholder : public QWidget {
    Q_OBJECT
public:
    SectionPlaceholder(const QString& title, std::function<void()> leaveKiosk, QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return m_title; }
    KitButton* backToMenuButton() const { return m_back; } // null outside the sales section

private:
    KitLabel* m_title;
    KitButton* m_back = nullptr;
};

} // namespace tarvo::core
