#pragma once

#include <QCoroTask>
#include <QDialog>

namespace tarvo::core {
class KitButton;
}

namespace tarvo::sales::ui {

// Asks before a campaign is deleted. Accepted only through "Sil"; any other way out is a cancel.
class CampaignDeleteDialog : public QDialog {
    Q_OBJECT
public:
    explicit CampaignDeleteDialog(const QString& campaignName, QWidget* parent = nullptr);
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* deleteButton() const { return m_delete; }

private:
    core::KitButton* m_cancel;
    core::KitButton* m_delete;
};

// True when the user chose "Sil"; false on a cancel or when the parent went away first.
QCoro::Task<bool> confirmCampaignDelete(QWidget* parent, QString campaignName);

} // namespace tarvo::sales::ui
