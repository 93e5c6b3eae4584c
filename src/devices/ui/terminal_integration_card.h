#pragma once

#include <QWidget>

#include <functional>

namespace tarvo::platform {
class FileOpener;
}

namespace tarvo::core {
class KitButton;
}

namespace tarvo::devices {

// The card at the top of the hardware block: what the terminal integration offers, the supported
// brands, the setup service's telephone number and a jump to the terminal form.
class TerminalIntegrationCard : public QWidget {
    Q_OBJECT
public:
    // scrollToTerminalCard runs on "ÖKC / Donanım Ayarlarına Git"; the opener dials the number.
    TerminalIntegrationCard(QString supportPhone, platform::FileOpener& opener, std::function<void()> scrollToTerminalCard,
        QWidget* parent = nullptr);

    const QString& supportPhone() const { return m_phone; }
    QStringList brandChips() const { return m_chips; }
    core::KitButton* copyButton() const { return m_copy; }
    core::KitButton* callButton() const { return m_call; }
    core::KitButton* scrollButton() const { return m_scroll; }

    // Puts the number on the clipboard as shown, blanks included.
    void copySupportPhone();

private:
    QString m_phone;
    platform::FileOpener& m_opener;
    QStringList m_chips;
    core::KitButton* m_copy;
    core::KitButton* m_call;
    core::KitButton* m_scroll;
};

} // namespace tarvo::devices
