#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>



namespace tarvo::core {

constexpr int kSnackBarMs = 2000;
// The message bars that stay longer by design (category panel, recipe editor and the like).
constexpr int kLongSnackBarMs = 4000;
// The host's timer of the visible bar, by this name, so tests can end a bar's time without waiting it out.
inline constexpr char kSnackBarTimerName[] = "snackBarTime";

// Message bars at the bottom of the page that holds the screen. They return at once; a bar shown while
// another is visible waits until that one has gone. The page is the nearest widget marked as a page
// (markAsPage) above the screen, else its window.
//
// Info bars take the theme's look (spanning the bottom edge under a theme that sets none, floating,
// rounded and bordered under a palette theme); coloured bars always float; floating bars always float
// and show their colour at 92 % opacity.
void showInfoSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs = kSnackBarMs);
void showFloatingSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs = kSnackBarMs);
void showColoredSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs = kSnackBarMs);

// A button at the end of a bar ("Detay"); a click runs it and takes the bar away.
struct SnackBarAction {
    QString label;
    std::function<void()> run;
};
void showColoredSnackBar(
    QWidget* screen, const QString& text, const QColor& color, int durationMs, SnackBarAction action);

// Makes a widget the page its screens' message bars are shown on.
void markAsPage(QWidget* page);

class SnackBar;
class KitButton;
class KitLabel;

// The queue of message bars of one page.
class SnackBarHost : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString text;
        QColor background; // as painted
        QColor textColor;
        qreal radius = 0;
        std::optional<QColor> border;
        qreal borderWidth = 0;
        bool floating = false;
        int durationMs = kSnackBarMs;
        SnackBarAction action; // none when the label is empty
    };

    // The host of the page that holds the screen, created on first use.
    static SnackBarHost* forScreen(QWidget* screen);
    static SnackBarHost* existingFor(const QWidget* page);

    void enqueue(Request request);
    SnackBar* visibleBar() const { return m_current; }
    qsizetype waitingCount() const { return m_waiting.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBarHost(QWidget* page);
    void showNext();
    void place();

    QWidget* m_page;
    QList<Request> m_waiting;
    QPointer<SnackBar> m_current;
    QTimer m_timer;
};

// One shown message bar.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    SnackBar(const SnackBarHost::Request& request, QWidget* page);
    const QString& text() const { return m_request.text; }
    QColor background() const { return m_request.background; }
    bool isFloating() const { return m_request.floating; }
    KitButton* actionButton() const { return m_actionButton; }

    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SnackBarHost::Request m_request;
    KitLabel* m_label;
    KitButton* m_actionButton = nullptr;
};

} // namespace tarvo::core
