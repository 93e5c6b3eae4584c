/*
 * Carries out the campaign tab's actions: load, create or edit, switch on or off, and delete. The
 * actions await a dialog or the store and, after a change, run loadCampaignList, so the host shows
 * what is stored rather than a local guess. The screen owns this object and may close during a
 * wait, so self and m_screen are tested after a wait before the host or the screen is used again.
 */
#include "sales/ui/campaign_tab_actions.h"

#include "core/kit_colors.h"
#include "core/ui/snack_bar.h"
#include "sales/campaign_store.h"
#include "sales/ui/campaign_delete_dialog.h"
#include "sales/ui/campaign_editor_dialog.h"

#include <QCoroFuture>

namespace tarvo::sales::ui {

CampaignTabActions::CampaignTabActions(CampaignStore& store, CampaignTabHost& host, QWidget* screen)
    : QObject(screen)
    , m_store(&store)
    , m_host(&host)
    , m_screen(screen)
{
}

QCoro::Task<> CampaignTabActions::loadCampaignList()
{
    QPointer<CampaignTabActions> self(this);
    m_host->setCampaignsLoading(true);
    QFuture<QList<catalog::Campaign>> reading = m_store->listCampaigns();
    QList<catalog::Campaign> campaigns = co_await reading;
    // If the screen closed during the read, the host is left untouched, loading flag included.
    if (!self || !m_screen)
        co_return;
    m_host->setCampaigns(std::move(campaigns));
    m_host->setCampaignsLoading(false);
}

QCoro::Task<> CampaignTabActions::saveCampaignFromEditor(std::optional<catalog::Campaign> campaign)
{
    QPointer<CampaignTabActions> self(this);
    // The editor's boxes are filled from the host's products, so an empty list is reloaded first
    // and asked for again when the editor opens.
    if (m_host->campaignProducts().isEmpty()) {
        QCoro::Task<> reloading = m_host->reloadProductsTab();
        co_await reloading;
        if (!self || !m_screen)
            co_return;
    }
    // Read now, because the campaign is moved into the editor on the next line while the closing
    // message still depends on it.
    const bool creating = !campaign.has_value();
    QCoro::Task<bool> editing = showCampaignEditor(m_screen, *m_store, m_host->campaignProducts(), std::move(campaign));
    const bool saved = co_await editing;
    if (!saved || !self || !m_screen)
        co_return;
    QCoro::Task<> loading = loadCampaignList();
    co_await loading;
    if (!self || !m_screen)
        co_return;
    core::showColoredSnackBar(m_screen,
        creating ? QStringLiteral("Kampanya oluşturuldu") : QStringLiteral("Kampanya güncellendi"),
        core::colors::success);
}

QCoro::Task<> CampaignTabActions::toggleCampaignActive(catalog::Campaign campaign)
{
    QPointer<CampaignTabActions> self(this);
    // Writes the opposite of the state in the passed copy: active true stores false. The list is
    // reloaded whatever the returned count is.
    QFuture<int> switching = m_store->setPromotionActive(campaign.id, !campaign.active);
    co_await switching;
    if (!self || !m_screen)
        co_return;
    QCoro::Task<> loading = loadCampaignList();
    co_await loading;
}

QCoro::Task<> CampaignTabActions::deleteCampaignConfirmed(catalog::Campaign campaign)
{
    QPointer<CampaignTabActions> self(this);
    QCoro::Task<bool> asking = confirmCampaignDelete(m_screen, campaign.name);
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !m_screen)
        co_return;
    QFuture<int> deleting = m_store->deletePromotion(campaign.id);
    const int deleted = co_await deleting;
    if (!self || !m_screen)
        co_return;
    // Reloading comes before the message and also after a delete that removed nothing, so a
    // campaign already gone disappears from the list too.
    QCoro::Task<> loading = loadCampaignList();
    co_await loading;
    if (!self || !m_screen)
        co_return;
    // Only a row that really went is reported as deleted.
    if (deleted > 0)
        core::showColoredSnackBar(m_screen, QStringLiteral("Kampanya silindi"), core::colors::warning);
    else
        core::showColoredSnackBar(m_screen, QStringLiteral("Kampanya silinemedi"), core::colors::error);
}

} // namespace tarvo::sales::ui
