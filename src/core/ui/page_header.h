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
// icon box and title, title up to 4 lines, the actions wrapped below the title row. Wider, the actions
// still go below when beside them the title or the subtitle would be cut short.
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
    // The wrapping row under the title row; it holds the actions when compact or when the texts need
    // the row's width, and there are some.
    QWidget* wrappedActions() const { return m_wrapRow; }
    bool actionsWrapped() const { return m_wrapped; }
    // At the width it has, as high as its wrapped texts need: a layout holds the header no higher
    // than its hint.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange(int width);
    void setCompact(bool compact);
    void setActionsWrapped(bool wrapped);
    // Whether title and subtitle show whole beside the shown actions at this width of the header.
    bool textsFitBesideActions(int width) const;

    Fields m_fields;
    bool m_compact = false;
    bool m_wrapped = false;
    bool m_arranging = false;
    int m_hintWidth = 0; // the width sizeHint's height is for; 0 until laid out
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
