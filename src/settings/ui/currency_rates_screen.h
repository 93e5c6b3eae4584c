#pragma once

#include "settings/currency_rates.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::platform {
class Clock;
}

namespace tarvo::core {
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::settings::ui {

// "Döviz Kurları", the phone page of the hand-typed currency rates: one card per currency with its
// switch and its rate field, and "Kurları Kaydet" for the whole list.
class CurrencyRatesScreen : public QWidget {
    Q_OBJECT
public:
    // The database and rights must outlive the page; the clock is the system's when empty.
    CurrencyRatesScreen(data::DatabaseService& database, SettingsRights& rights,
        std::shared_ptr<const platform::Clock> clock = {}, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const QList<CurrencyRate>& rates() const { return m_rates; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    QLineEdit* rateField(const QString& code) const { return m_fields.value(code); }
    QCheckBox* activeSwitch(const QString& code) const { return m_switches.value(code); }
    QString fieldCaption(const QString& code) const;
    core::KitLabel* updatedLabel() const { return m_updated; }
    core::KitButton* saveButton() const { return m_save; }

    QCoro::Task<> loadCurrencyRatesIntoForm();
    void toggleCurrencyActive(const QString& code, bool active);
    QCoro::Task<> saveCurrencyRatesFromForm();

private:
    void rebuildCards();
    void setSaving(bool saving);

    data::DatabaseService& m_database;
    SettingsRights& m_rights;
    std::shared_ptr<const platform::Clock> m_clock;
    bool m_loading = true;
    bool m_saving = false;
    QList<CurrencyRate> m_rates;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QCheckBox*> m_switches;
    QHash<QString, QString> m_captions;

    core::MobilePageScaffold* m_scaffold = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_cards = nullptr;
    core::KitLabel* m_updated = nullptr;
    core::KitButton* m_save = nullptr;
};

} // namespace tarvo::settings::ui
