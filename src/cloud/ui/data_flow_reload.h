#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

namespace tarvo::cloud {
class DataFlowStatus;
}

namespace tarvo::cloud::ui {

// The object name of the single-shot timer a DataFlowReload puts on its screen.
inline constexpr const char* kDataReloadTimer = "dataReloadTimer";

// One reload for a burst of change notifications, as the feed applies events one after another: the
// first notification starts a short single-shot timer on the screen and those that arrive while it
// runs ride along with it. When it fires the screen reloads; a screen that is not shown then reloads
// when it is shown next. A child of its screen.
class DataFlowReload : public QObject {
    Q_OBJECT
public:
    static constexpr int kGatherMs = 400;

    DataFlowReload(QWidget* screen, std::function<void()> reload, int gatherMs = kGatherMs);

    // A notification of the status that names one of the tables asks for a reload. The status must
    // outlive the screen or disconnect first.
    void followDataFlow(DataFlowStatus* status, QStringList tables);
    void request();
    QTimer* timer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void due();

    QWidget* m_screen;
    std::function<void()> m_reload;
    QTimer* m_timer;
    bool m_dueAtShow = false;
};

} // namespace tarvo::cloud::ui
