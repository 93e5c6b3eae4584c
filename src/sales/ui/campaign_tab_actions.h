#pragma once

#include "catalog/campaign.h"
#include "catalog/product_record.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tarvo::sales {
class CampaignStore;
}

namespace tarvo::sales::ui {

// What the products management screen lends its campaigns tab actions. It lives as long as the
// screen widget the actions are given.
class CampaignTabHost {
public:
    virtual ~CampaignTabHost() = default;
    virtual void setCampaignsLoading(bool loading) = 0;
    virtual void setCampaigns(QList<catalog::Campaign> campaigns) = 0;
    virtual QList<catalog::ProductRecord> campaignProducts() const = 0; // the screen's product list
    virtual QCoro::Task<> reloadProductsTab() = 0;
};

// The campaigns tab's list, create, edit, switch and delete. A child of the screen: it goes with it,
// and an action whose screen went away meanwhile changes nothing more.
class CampaignTabActions : public QObject {
    Q_OBJECT
public:
    CampaignTabActions(CampaignStore& store, CampaignTabHost& host, QWidget* screen);

    QCoro::Task<> loadCampaignList();
    // None creates a campaign; a campaign opens it for editing.
    QCoro::Task<> saveCampaignFromEditor(std::optional<catalog::Campaign> campaign);
    QCoro::Task<> toggleCampaignActive(catalog::Campaign campaign);
    QCoro::Task<> deleteCampaignConfirmed(catalog::Campaign campaign);

private:
    CampaignStore* m_store;
    CampaignTabHost* m_host;
    QPointer<QWidget> m_screen;
};

} // namespace tarvo::sales::ui
