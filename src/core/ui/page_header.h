#pragma once

#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"

#include <QList>
#include <QWidget>

namespace tarvo::core {

class DecoratedBox;
class FlowLayout;
class KitIconView;
class KitLabel;
} // namespace tarvo::core

class QHBoxLayout;
class QVBoxLayout;

namespace tarvo::core {

// The header bar at the top of desktop pages. Below 640 pixels of width it turns compact: smaller
// icon box and title, title up to 4 lines, the actions wrapped below the title row.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 640;

    struct Fields {
        QString title;
        QString subtitle;
        KitIcon icon;
        QList<QWidget*> actions; // taken over by the header
        QWidget* leading = nullptr; // taken over by the header
        QColor accent = colors::primaryBlue;
    };

    explicit PageHeader(Fields fields, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* subtitleLabel() const { return m_subtitle; }
    DecoratedBox* iconBox() const { return m_iconBox; }
    // The wrapping row under the title row; it holds the actions only when compact and there are some.
    QWidget* wrappedActions() const { return m_wrapRow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setCompact(bool compact);

    Fields m_fields;
    bool m_compact = false;
    QVBoxLayout* m_outer = nullptr;
    QHBoxLayout* m_row = nullptr;
    DecoratedBox* m_iconBox = nullptr;
    KitIconView* m_iconView = nullptr;
    KitLabel* m_title = nullptr;
    KitLabel* m_subtitle = nullptr;
    QWidget* m_inlineActions = nullptr;
    QWidget* m_wrapRow = nullptr;
    FlowLayout* m_wrapLayout = nullptr;
};

} // namespace tarvo::core
