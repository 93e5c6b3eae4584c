#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace tarvo::core {

// Drag a list down from its top (72 px or more) to reload it: the phone lists' pull-to-refresh. It is
// a child of the area and goes with it.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 72;

    PullToRefresh(QAbstractScrollArea* area, std::function<void()> reload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_area;
    std::function<void()> m_reload;
    std::optional<int> m_start;
};

} // namespace tarvo::core
