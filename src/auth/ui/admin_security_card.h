#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::auth {
class TotpEnrolment;
}
namespace tarvo::core {
class QrCodeView;
class KitButton;
class SectionCard;
} // namespace tarvo::core

namespace tarvo::auth::ui {

class BusyButton;
class FormField;

// What the card reads and writes, each got when the card first needs it. The getters must stay
// callable, and what they give must stay, as long as the card and the writes it starts.
struct AdminSecurityServices {
    std::function<data::DatabaseService&()> database;
    std::function<TotpEnrolment&()> totpEnrolment;
};

// The settings card "Yönetici Güvenliği": the signed-in administrator enrols their own account in
// two-factor authentication or switches it off. For any other role it shows nothing and reads nothing.
// Its state is read afresh each time it is shown.
class AdminSecurityCard : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Enrolled, NotEnrolled, Pending };

    AdminSecurityCard(AdminSecurityServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isForAdministrator() const { return m_administrator; }
    State state() const;
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& pendingSecret() const { return m_pendingSecret; }

    core::SectionCard* sectionCard() const { return m_section; }
    core::KitButton* setupButton() const { return m_setup; } // not enrolled
    core::KitButton* disableButton() const { return m_disable; } // enrolled
    core::QrCodeView* qrCode() const { return m_qr; } // pending
    FormField* codeField() const { return m_code; } // pending
    core::KitButton* cancelButton() const { return m_cancel; } // pending
    BusyButton* enableButton() const { return m_enable; } // pending

    void setVisible(bool visible) override;

signals:
    void stateShown(); // after each redraw of the state area

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> enable();
    QCoro::Task<> confirmDisable();
    void startSetup();
    void dropPending();
    void setBusy(bool busy);
    void render();

    const AdminSecurityServices m_services;
    const QVariantMap m_user;
    const bool m_administrator;
    const std::optional<qint64> m_userId;
    bool m_loading = true;
    bool m_busy = false;
    bool m_enrolled = false;
    std::optional<QString> m_pendingSecret;
    quint64 m_loadGeneration = 0;

    core::SectionCard* m_section = nullptr;
    QWidget* m_stateArea = nullptr;
    QWidget* m_stateContent = nullptr;
    core::KitButton* m_setup = nullptr;
    core::KitButton* m_disable = nullptr;
    core::QrCodeView* m_qr = nullptr;
    FormField* m_code = nullptr;
    core::KitButton* m_cancel = nullptr;
    BusyButton* m_enable = nullptr;
};

} // namespace tarvo::auth::ui
