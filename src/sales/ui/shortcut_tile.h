#pragma once

#include "core/ui/kit_icon.h"

#include <QAbstractButton>

namespace tarvo::sales::ui {

// A small tile of the search row: icon, label (two lines at most) and the key that does the same.
class ShortcutTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 72;

    ShortcutTile(const QString& label, const QString& shortcut, const core::KitIcon& icon, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    const QString& shortcutText() const { return m_shortcut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_shortcut;
    core::KitIcon m_icon;
};

} // namespace tarvo::sales::ui
