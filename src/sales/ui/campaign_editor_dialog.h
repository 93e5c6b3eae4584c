#pragma once

#include "catalog/campaign.h"
#include "catalog/product_record.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core

namespace tarvo::sales {
class CampaignStore;
}

namespace tarvo::sales::ui {

// Creates a buy-X-get-Y campaign, or changes one. It closes accepted only after the row was stored;
// a refused or failed save keeps it open with a red message.
class CampaignEditorDialog : public QDialog {
    Q_OBJECT
public:
    CampaignEditorDialog(CampaignStore& store, QList<catalog::ProductRecord> products,
        std::optional<catalog::Campaign> campaign, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QComboBox* buyProductBox() const { return m_buyProduct; }
    QLineEdit* buyQuantityField() const { return m_buyQuantity; }
    QComboBox* freeProductBox() const { return m_freeProduct; }
    QLineEdit* freeQuantityField() const { return m_freeQuantity; }
    QCheckBox* activeSwitch() const { return m_active; }
    QLabel* ruleLabel() const { return m_rule; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    // The main button: checks the fields in order, then stores the campaign.
    QCoro::Task<> submitCampaignEditor();

    void done(int result) override;

private:
    std::optional<qint64> chosenProduct(const QComboBox* box) const;
    void refreshRule();
    void setSaving(bool saving);
    void showRefusal(const QString& text);

    CampaignStore& m_store;
    QList<catalog::ProductRecord> m_products; // sorted by name
    std::optional<catalog::Campaign> m_campaign;
    QLineEdit* m_name;
    QComboBox* m_buyProduct;
    QLineEdit* m_buyQuantity;
    QComboBox* m_freeProduct;
    QLineEdit* m_freeQuantity;
    QLabel* m_rule;
    QCheckBox* m_active;
    core::KitButton* m_cancel;
    core::KitButton* m_save;
    core::BusySpinner* m_spinner;
    bool m_saving = false;
    bool m_finished = false;
};

// Shows the editor over the parent without blocking; true once a campaign was saved, false when it
// was cancelled or the parent went away first.
QCoro::Task<bool> showCampaignEditor(QWidget* parent, CampaignStore& store, QList<catalog::ProductRecord> products,
    std::optional<catalog::Campaign> campaign);

} // namespace tarvo::sales::ui
