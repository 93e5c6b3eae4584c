#pragma once

#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo::core {

class KitButton;
class KitLabel;

// The notice of a phone or report page with nothing to list; the button shows only when both its
// label and its action are given.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& message, const KitIcon& icon, const std::optional<QString>& actionLabel = std::nullopt,
        std::function<void()> action = {}, QWidget* parent = nullptr);

    KitLabel* messageLabel() const { return m_message; }
    KitButton* actionButton() const { return m_button; } // null when no button is shown

private:
    KitLabel* m_message;
    KitButton* m_button = nullptr;
};

enum class MobileErrorBannerTone { error, warning };
QString toString(MobileErrorBannerTone tone); // "MobileErrorBannerTone.warning"

// A tinted failure or warning strip with an optional "Tekrar" and a close button that is inactive
// when there is nothing to close.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    ErrorBanner(const QString& message, MobileErrorBannerTone tone, std::function<void()> onRetry = {},
        std::function<void()> onClose = {}, QWidget* parent = nullptr);

    static QColor toneColor(MobileErrorBannerTone tone);
    KitLabel* messageLabel() const { return m_message; }
    KitButton* retryButton() const { return m_retry; } // null without onRetry
    KitButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tone;
    KitLabel* m_message;
    KitButton* m_retry = nullptr;
    KitButton* m_close;
};

// A white pill with a small label above a value; the whole pill is the tap area.
class LabelValueTile : public DecoratedBox {
    Q_OBJECT
public:
    LabelValueTile(const QString& label, const QString& value, std::function<void()> onTap, QWidget* parent = nullptr);
    KitLabel* valueLabel() const { return m_value; }
    void setValue(const QString& value);

private:
    KitLabel* m_value;
};

// The date filter of report pages: start and end tiles and the "Listele" button, which is inactive
// and spins while the page is busy. The range itself belongs to the page.
class DateRangeBar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::function<void()> apply;
        QString startText;
        QString endText;
        std::function<void()> pickStart;
        std::function<void()> pickEnd;
        bool busy = false;
    };
    explicit DateRangeBar(Fields fields, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setTexts(const QString& startText, const QString& endText);
    LabelValueTile* startTile() const { return m_start; }
    LabelValueTile* endTile() const { return m_end; }
    KitButton* applyButton() const { return m_apply; }

private:
    bool m_busy = false;
    LabelValueTile* m_start;
    LabelValueTile* m_end;
    KitButton* m_apply;
    QWidget* m_spinner;
};

} // namespace tarvo::core
