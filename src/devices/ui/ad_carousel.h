#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace tarvo::devices::ui {

// One advert page: the image scaled to cover the page, a placeholder for a video (not played), and
// black for a file that cannot be read.
class AdMediaItem final : public QWidget {
    Q_OBJECT
public:
    explicit AdMediaItem(QString path, QWidget* parent = nullptr);
    bool isVideo() const { return m_video; }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    bool m_video = false;
    QImage m_image;
};

// The advert pages side by side; each stays for the page time, then slides to the next one. A single
// page never slides; an empty list is a black area.
class AdCarousel final : public QWidget {
    Q_OBJECT
public:
    explicit AdCarousel(QStringList mediaPaths, std::chrono::milliseconds pageTime = std::chrono::seconds(5),
        QWidget* parent = nullptr);

    // A list that differs in length or any path goes back to the first page.
    void setMediaPaths(const QStringList& mediaPaths);
    const QStringList& mediaPaths() const { return m_paths; }
    int currentIndex() const { return m_index; }
    bool advancePending() const { return m_advance.isActive(); }
    // The page time is a child timer of this name, so tests can end it without waiting.
    static constexpr char kPageTimerName[] = "advertPageTime";
    AdMediaItem* page(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildPages();
    void layoutPages();
    void goToPage(int index, bool animated);
    void restartTimer();
    void advance();

    QStringList m_paths;
    int m_index = 0;
    QWidget* m_strip = nullptr;
    QList<AdMediaItem*> m_pages;
    QTimer m_advance;
    QPropertyAnimation m_slide;
    int m_pressX = 0;
};

} // namespace tarvo::devices::ui
