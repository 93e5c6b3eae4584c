/*
 * Declares a page whose first showing starts an entrance animation, with m_progress driving both
 * the fade and the slide of m_content.
 */
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tarvo::core {

class KitButton;
class KitLabel;

// The dark welcome page shown at every start; its button leads on to the sign-in.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    // The wide look starts above this width, not at it.
    static constexpr int kWideAbove = 720;

    explicit WelcomePage(QWidget* parent = nullptr);

    KitButton* startButton() const { return m_start; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* subtitleLabel() const { return m_subtitle; }
    qreal entranceProgress() const { return m_progress; }

signals:
    void startRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyWidth();
    void placeContent();

    QWidget* m_content;
    KitLabel* m_title;
    KitLabel* m_subtitle;
    KitButton* m_start;
    QVariantAnimation m_entrance;
    // Runs from 0 to 1 over the entrance and keeps its value afterwards, so later resizes place
    // the content without an offset.
    qreal m_progress = 0;
    bool m_wide = false;
    bool m_started = false;
};

} // namespace tarvo::core
