#pragma once

#include "catalog/campaign.h"
#include "catalog/product_record.h"

#include <QList>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

class CardListPages;

// "3 adet X al → 1 bedava" for one product, "2 adet A al → 1 adet B bedava" for two; a product that is
// not in the list, or has no name, reads "Ürün #<id>".
QString campaignRuleText(const Campaign& campaign, const QList<ProductRecord>& products);

struct CampaignsTabActions {
    std::function<void()> create;
    std::function<void(const Campaign&)> edit;
    std::function<void(const Campaign&)> toggle;
    std::function<void(const Campaign&)> remove;
};

// One campaign of the list; the menu is there only with the edit right.
class CampaignCard : public QWidget {
    Q_OBJECT
public:
    CampaignCard(const Campaign& campaign, const QString& rule, bool canEdit, const CampaignsTabActions& actions,
        QWidget* parent = nullptr);
    const Campaign& campaign() const { return m_campaign; }
    QString title() const;
    QString rule() const;
    QString status() const;
    QColor statusColor() const;
    QToolButton* menuButton() const { return m_menuButton; } // null without the right
    QMenu* menu() const { return m_menu; }

private:
    Campaign m_campaign;
    core::KitLabel* m_title = nullptr;
    core::KitLabel* m_rule = nullptr;
    core::KitLabel* m_status = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};

// The "Kampanyalar" tab: the buy-X-get-Y list of the screen, read by the screen's campaign actions.
class CampaignsTab : public QWidget {
    Q_OBJECT
public:
    CampaignsTab(CampaignsTabActions actions, QWidget* parent = nullptr);

    void setLoading(bool loading);
    // products: the screen's loaded products, for the names in the rules.
    void setCampaigns(const QList<Campaign>& campaigns, const QList<ProductRecord>& products, bool canEdit);

    bool isLoading() const { return m_loading; }
    bool showsEmptyView() const;
    core::KitButton* firstCampaignButton() const { return m_first; }
    QList<CampaignCard*> cards() const { return m_cards; }

private:
    void showPage();

    CampaignsTabActions m_actions;
    bool m_loading = false;
    CardListPages* m_pages = nullptr;
    core::KitButton* m_first = nullptr;
    QList<CampaignCard*> m_cards;
};

} // namespace tarvo::catalog::ui
