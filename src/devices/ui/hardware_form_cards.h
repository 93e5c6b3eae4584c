#pragma once

#include "devices/hardware_settings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace tarvo::platform {
class Clock;
}

namespace tarvo::core {
class KitButton;
class KitLabel;
class SectionCard;
} // namespace tarvo::core

namespace tarvo::devices {

class DeviceStatusBar;
class HardwareManager;
class HardwareSettingsForm;

// A switch with its title and a second line that depends on its state.
class FormSwitchRow : public QWidget {
    Q_OBJECT
public:
    FormSwitchRow(const QString& title, QString lineOn, QString lineOff, std::function<void(bool)> onToggle,
        QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_toggle; }
    core::KitLabel* line() const { return m_line; }
    void setOn(bool on);

private:
    QCheckBox* m_toggle;
    core::KitLabel* m_line;
    QString m_lineOn;
    QString m_lineOff;
};

// "Termal Yazıcı Ayarları": printing on, paper width, printer and the test print.
class ThermalPrinterCard : public QWidget {
    Q_OBJECT
public:
    explicit ThermalPrinterCard(HardwareSettingsForm& form, QWidget* parent = nullptr);

    FormSwitchRow* printingSwitch() const { return m_switch; }
    QRadioButton* narrowPaper() const { return m_narrow; }
    QRadioButton* widePaper() const { return m_wide; }
    QComboBox* printerList() const { return m_printers; }
    core::KitButton* testButton() const { return m_test; }
    QWidget* details() const { return m_details; }

private:
    void sync();

    HardwareSettingsForm& m_form;
    FormSwitchRow* m_switch;
    QWidget* m_details;
    QRadioButton* m_narrow;
    QRadioButton* m_wide;
    QComboBox* m_printers;
    core::KitButton* m_test;
};

// "ÖKC / POS Terminali": terminal on, brand, default port, simulation, address, id, time limit and the
// test payment with its result.
class PaymentTerminalCard : public QWidget {
    Q_OBJECT
public:
    explicit PaymentTerminalCard(HardwareSettingsForm& form, QWidget* parent = nullptr);

    FormSwitchRow* terminalSwitch() const { return m_switch; }
    QComboBox* brandList() const { return m_brands; }
    core::KitButton* defaultPortButton() const { return m_defaultPort; }
    FormSwitchRow* simulationSwitch() const { return m_simulation; }
    QLineEdit* hostField() const { return m_host; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* terminalIdField() const { return m_terminalId; }
    QLineEdit* timeoutField() const { return m_timeout; }
    core::KitButton* testButton() const { return m_test; }
    core::KitLabel* testResult() const { return m_result; }
    QWidget* details() const { return m_details; }

private:
    void sync();

    HardwareSettingsForm& m_form;
    FormSwitchRow* m_switch;
    QWidget* m_details;
    QComboBox* m_brands;
    core::KitButton* m_defaultPort;
    FormSwitchRow* m_simulation;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_terminalId;
    QLineEdit* m_timeout;
    core::KitButton* m_test;
    core::KitLabel* m_result;
};

// The protocol reference under the terminal card: the text protocol for the generic brand, the
// adapter's state for the others. Follows the brand chosen in the form, saved or not.
class TerminalProtocolCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSampleReference = "48213";

    TerminalProtocolCard(HardwareSettingsForm& form, const platform::Clock& clock, QWidget* parent = nullptr);

    QString title() const;
    // The sample texts in order ("İstek", "Başarı", "Hata"); empty for an adapter brand.
    QStringList samples() const;
    QString adapterText() const;

private:
    void rebuild();

    HardwareSettingsForm& m_form;
    const platform::Clock& m_clock;
    QVBoxLayout* m_body;
    PaymentTerminalBrand m_shownBrand = PaymentTerminalBrand::generic;
    QString m_shownId;
    bool m_built = false;
    QString m_title;
    QStringList m_samples;
    QString m_adapterText;
};

// "Müşteri Ekranı Reklamları": advert mode, the media button and the list of copied files.
class CustomerDisplayAdsCard : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayAdsCard(HardwareSettingsForm& form, QWidget* parent = nullptr);

    FormSwitchRow* adsSwitch() const { return m_switch; }
    core::KitButton* addButton() const { return m_add; }
    // The file names as listed, in order.
    QStringList listedNames() const;
    // The row's icon name ("videocam" or "image") and its delete button.
    QString rowIconName(int row) const;
    core::KitButton* deleteButton(int row) const;
    bool showsEmptyText() const;
    bool showsSaveNote() const;

private:
    void sync();

    HardwareSettingsForm& m_form;
    FormSwitchRow* m_switch;
    core::KitButton* m_add;
    QWidget* m_addSpinner;
    QVBoxLayout* m_list;
    core::KitLabel* m_empty;
    core::KitLabel* m_note;
    QStringList m_shownPaths;
    bool m_shownPicking = false;
};

// "Canlı Durum": the device chips, refreshed while shown.
class LiveStatusCard : public QWidget {
    Q_OBJECT
public:
    explicit LiveStatusCard(HardwareManager& manager, QWidget* parent = nullptr);
    DeviceStatusBar* statusBar() const { return m_bar; }

private:
    DeviceStatusBar* m_bar;
};

// "Ayarları Kaydet" and "Yenile".
class HardwareFormButtons : public QWidget {
    Q_OBJECT
public:
    explicit HardwareFormButtons(HardwareSettingsForm& form, QWidget* parent = nullptr);
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* reloadButton() const { return m_reload; }

private:
    void sync();

    HardwareSettingsForm& m_form;
    core::KitButton* m_save;
    core::KitButton* m_reload;
};

} // namespace tarvo::devices
