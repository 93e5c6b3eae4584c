#pragma once

#include "accounts/ui/supplier_screen_services.h"
#include "auth/permissions.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// "Kendi Firma Bilgilerim": the business's own name, tax number, phone and address, the one
// company_info row that receipts and statements print. Everybody who opens it sees the values; only
// a user who may edit suppliers has the save button, and the session is asked again on saving.
class CompanyInfoForm : public QWidget {
    Q_OBJECT
public:
    CompanyInfoForm(SupplierScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* taxEdit() const { return m_tax; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QPlainTextEdit* addressEdit() const { return m_address; }
    core::KitLabel* nameError() const { return m_nameError; }
    core::KitButton* saveButton() const { return m_save; } // null without the edit right

    QCoro::Task<> loadCompanyInfoForm();
    QCoro::Task<> saveCompanyInfoForm();

signals:
    void loaded();
    void saveFinished(); // a save ran to its end, stored or not

private:
    void setSaving(bool saving);

    SupplierScreenServices m_services;
    bool m_loading = true;
    bool m_saving = false;
    QStackedWidget* m_states = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_tax = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_address = nullptr;
    core::KitLabel* m_nameError = nullptr;
    core::KitButton* m_save = nullptr;
    QWidget* m_saveSpinner = nullptr;
};

} // namespace tarvo::accounts::ui
