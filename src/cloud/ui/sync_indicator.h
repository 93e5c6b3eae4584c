#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvo::core {
class BusySpinner;
}

namespace tarvo::cloud {
class BusinessSyncSettings;
class SyncIndicatorState;
} // namespace tarvo::cloud

namespace tarvo::cloud::ui {

// What the sync indicator shows for a state; an empty title means nothing is shown.
struct SyncIndicatorLook {
    QString title;
    QString subtitle;
    QString icon; // kit symbol name
    QString background;
    QString accent;
    bool spinner = false;
};
SyncIndicatorLook syncIndicatorLook(const BusinessSyncSettings& settings, const SyncIndicatorState& state);

// The small sync status box of the restaurant screens and the phone profile: rebuilt whenever the
// pairing or the poll state changes, and hidden (taking no space) on a device that is not paired.
class SyncIndicator : public QWidget {
    Q_OBJECT
public:
    SyncIndicator(BusinessSyncSettings& settings, SyncIndicatorState& state, QWidget* parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    bool spinnerShown() const;
    // Freshness is read from the clock at each rebuild; callers with a timer of their own call this.
    void rebuild();
    // While events wait unapplied, a click opens their list with this (over the indicator's window).
    void setParkedEventsOpener(std::function<void(QWidget* over)> open);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BusinessSyncSettings& m_settings;
    SyncIndicatorState& m_state;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    core::BusySpinner* m_spinner;
    std::function<void(QWidget*)> m_openParked;
};

// The indicator inside a strip with these margins round it; while the indicator is hidden the strip
// is too, so its margins take no room either.
QWidget* makeSyncIndicatorStrip(BusinessSyncSettings& settings, SyncIndicatorState& state, const QMargins& margins,
    QWidget* parent = nullptr, std::function<void(QWidget* over)> openParked = {});

} // namespace tarvo::cloud::ui
