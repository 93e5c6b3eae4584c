#pragma once

#include <QWidget>

namespace tarvo::core {

class KitLabel;

// While a scanned barcode is looked up online: dims the whole screen it is placed on and shows a
// card with a spinner and "Ürün aranıyor...". It follows the size of its parent and takes the clicks
// meant for the screen below while it is shown; hidden, it is an empty box.
class OnlineLookupOverlay : public QWidget {
    Q_OBJECT
public:
    explicit OnlineLookupOverlay(QWidget* screen);

    void setLookupVisible(bool visible);
    bool isLookupVisible() const { return m_visible; }
    KitLabel* messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_visible = false;
    KitLabel* m_message;
};

} // namespace tarvo::core
