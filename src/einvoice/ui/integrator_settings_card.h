#pragma once

#include "einvoice/integrator_settings.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QStackedWidget;

namespace tarvo::core {
class DecoratedBox;
class KitButton;
class KitIconView;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::einvoice {
class EInvoiceService;
}

namespace tarvo::einvoice::ui {

// What the card works with. The service must outlive the card.
struct IntegratorCardServices {
    EInvoiceService* service = nullptr;
    // The business settings' right, asked at each save.
    std::function<QCoro::Task<bool>()> mayChangeSettings;
};

// "E-Fatura Entegratör Seçimi": the integrator firm and its service credentials. It loads the stored
// settings when first shown; "Kaydet" stores what the form holds, "Bağlantıyı Test Et" tries it without
// storing. The status box tells the outcome of the last save or test until the form is changed.
class IntegratorSettingsCard : public QWidget {
    Q_OBJECT
public:
    enum class Tone { good, note, failure };

    explicit IntegratorSettingsCard(IntegratorCardServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isTesting() const { return m_testing; }
    std::optional<IntegratorType> selectedIntegrator() const { return m_selected; }
    std::optional<QString> statusMessage() const { return m_status; }
    Tone statusTone() const { return m_tone; }
    // The settings as the form holds them: user name and key trimmed, the password as typed.
    IntegratorSettings formSettings() const;

    QComboBox* integratorBox() const { return m_integrator; }
    QLineEdit* usernameEdit() const { return m_username; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* apiKeyEdit() const { return m_apiKey; }
    core::KitLabel* descriptionLabel() const { return m_description; }
    core::KitLabel* usernameLabel() const { return m_usernameLabel; }
    core::KitLabel* passwordLabel() const { return m_passwordLabel; }
    core::KitLabel* usernameHelp() const { return m_usernameHelp; }
    core::KitLabel* passwordHelp() const { return m_passwordHelp; }
    QWidget* credentialFields() const { return m_fields; }
    core::DecoratedBox* statusBox() const { return m_statusBox; }
    core::KitLabel* noticeLabel() const { return m_notice; }
    core::KitButton* testButton() const { return m_test; }
    core::KitButton* saveButton() const { return m_save; }

    QCoro::Task<> loadIntegratorCard();
    QCoro::Task<> save();
    QCoro::Task<> testConnection();

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectIntegrator(int index);
    void setStatus(std::optional<QString> message, Tone tone = Tone::note);
    void refresh();

    IntegratorCardServices m_services;
    bool m_loadStarted = false;
    bool m_loading = true;
    bool m_saving = false;
    bool m_testing = false;
    bool m_filling = false; // fields set from the store, not typed
    std::optional<IntegratorType> m_selected;
    std::optional<QString> m_status;
    Tone m_tone = Tone::note;

    QStackedWidget* m_states = nullptr;
    QComboBox* m_integrator = nullptr;
    QWidget* m_fields = nullptr;
    core::KitLabel* m_description = nullptr;
    core::KitLabel* m_usernameLabel = nullptr;
    core::KitLabel* m_usernameHelp = nullptr;
    QLineEdit* m_username = nullptr;
    core::KitLabel* m_passwordLabel = nullptr;
    core::KitLabel* m_passwordHelp = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_apiKey = nullptr;
    core::DecoratedBox* m_statusBox = nullptr;
    core::KitIconView* m_statusIcon = nullptr;
    core::KitLabel* m_statusText = nullptr;
    core::KitLabel* m_notice = nullptr;
    core::KitButton* m_test = nullptr;
    QWidget* m_testSpinner = nullptr;
    core::KitButton* m_save = nullptr;
    QWidget* m_saveSpinner = nullptr;
};

} // namespace tarvo::einvoice::ui
