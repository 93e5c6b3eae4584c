#pragma once

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"

#include <QMargins>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo::core {

class KitLabel;

// A titled card section of the settings, e-invoice, table and branch screens.
class SectionCard : public DecoratedBox {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        std::optional<QString> subtitle;
        KitIcon icon;
        QColor accent = colors::primaryBlue;
        QWidget* trailing = nullptr; // taken over by the card
        QWidget* child = nullptr; // taken over by the card
        QMargins childPadding { 20, 16, 20, 20 };
    };
    explicit SectionCard(Fields fields, QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return m_title; }
    KitLabel* subtitleLabel() const { return m_subtitle; }

private:
    KitLabel* m_title = nullptr;
    KitLabel* m_subtitle = nullptr;
};

// A key-figure card of the dashboard. It computes nothing: the caller passes finished texts.
class KpiCard : public DecoratedBox {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QString value;
        KitIcon icon;
        QColor color = colors::primaryBlue;
        std::optional<QString> subtitle;
        bool compact = false;
    };
    explicit KpiCard(Fields fields, QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return m_title; }
    KitLabel* valueLabel() const { return m_value; }
    KitLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* iconBox() const { return m_iconBox; }

private:
    QWidget* m_iconBox = nullptr;
    KitLabel* m_title = nullptr;
    KitLabel* m_value = nullptr;
    KitLabel* m_subtitle = nullptr;
};

// A date preset pill of report filter bars; the whole chip is the tap area.
class PeriodChip : public QWidget {
    Q_OBJECT
public:
    PeriodChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    // Changes of the selected state blend over 180 ms.
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont labelFont() const;

    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    qreal m_blend; // 1 = selected look
    QVariantAnimation m_animation;
};

// The centred message of a page with nothing to show.
class InfoPlaceholder : public QWidget {
    Q_OBJECT
public:
    InfoPlaceholder(const KitIcon& icon, const QString& title, const std::optional<QString>& message = std::nullopt,
        QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return m_title; }
    KitLabel* messageLabel() const { return m_message; }

private:
    KitLabel* m_title = nullptr;
    KitLabel* m_message = nullptr;
};

} // namespace tarvo::core
