/*
 * Shows the buy-X-get-Y campaigns as a list of cards, each with its rule in words, its status and,
 * for users who may edit, a menu. The tab is handed everything: setCampaigns replaces all cards
 * from the given lists, and clicks go out through the CampaignsTabActions callbacks. It changes no
 * campaign itself, so a new state appears once setCampaigns is called again. Loading flag and card
 * list together decide which page CardListPages shows.
 */
#include "catalog/ui/campaigns_tab.h"

#include "catalog/ui/card_list_pages.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QSet>
#include <QMenu>
#include <QToolButton>

namespace tarvo::catalog::ui {

namespace {

const QColor kGrey { 0x9E, 0x9E, 0x9E };
const QColor kPaleGreen { 0xE8, 0xF5, 0xE9 };
const QColor kPaleGrey { 0xEE, 0xEE, 0xEE };

QString productName(qint64 id, const QList<ProductRecord>& products)
{
    for (const ProductRecord& p : products) {
        // An entry with the right id but no name does not end the search; when no named one
        // follows, the id stands in for the name.
        if (p.id == id && !p.name.isEmpty())
            return p.name;
    }
    return QStringLiteral("Ürün #%1").arg(id);
}

} // namespace

QString campaignRuleText(const Campaign& campaign, const QList<ProductRecord>& products)
{
    const QString buy = productName(campaign.buyProductId, products);
    // When the bought and the free product are the same, it is named once: 3 bought and 1 free
    // reads "3 adet X al → 1 bedava".
    if (campaign.buyProductId == campaign.freeProductId)
        return QStringLiteral("%1 adet %2 al → %3 bedava").arg(campaign.buyQuantity).arg(buy).arg(campaign.freeQuantity);
    return QStringLiteral("%1 adet %2 al → %3 adet %4 bedava")
        .arg(campaign.buyQuantity)
        .arg(buy)
        .arg(campaign.freeQuantity)
        .arg(productName(campaign.freeProductId, products));
}

// The card shows the campaign as it was when the card was made and has no setters; a changed
// campaign needs a new card. The rule text is passed in because the card does not know the
// products.
CampaignCard::CampaignCard(const Campaign& campaign, const QString& rule, bool canEdit, const CampaignsTabActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_campaign(campaign)
{
    setObjectName(QStringLiteral("campaignCard"));
    core::BoxDecoration look = core::cardDecoration();
    look.radius = 12;
    auto* frame = new core::DecoratedBox(look, this);
    core::makeColumn(this)->addWidget(frame);
    frame->setContentsMargins(14, 10, 10, 10);
    auto* row = core::makeRow(frame, 12);
    row->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("payments")), 20,
        campaign.active ? core::colors::success : kGrey, campaign.active ? kPaleGreen : kPaleGrey, 20, 10, frame));
    auto* texts = core::makeColumn(2);
    m_title = core::makeLabel(campaign.name, 15, 700, core::colors::headingInk, 1, frame);
    m_rule = core::makeLabel(rule, 13, 400, core::colors::slateText, 2, frame);
    m_status = core::makeLabel(campaign.active ? QStringLiteral("Aktif") : QStringLiteral("Pasif"), 11, 600,
        campaign.active ? core::colors::success : kGrey, 1, frame);
    texts->addWidget(m_title);
    texts->addWidget(m_rule);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    // Without the edit right neither the button nor the menu is made, and both pointers stay null,
    // so callers of menuButton() and menu() must check them.
    if (canEdit) {
        m_menuButton = new QToolButton(frame);
        m_menuButton->setObjectName(QStringLiteral("campaignMenuButton"));
        m_menuButton->setText(QStringLiteral("⋮"));
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menu = new QMenu(m_menuButton);
        // campaign and actions are references that may be gone once the constructor returns, while
        // the menu entries run much later. The handlers therefore hold their own copies, and each
        // tests its callback first, since calling an empty std::function throws.
        const Campaign copy = campaign;
        m_menu->addAction(QStringLiteral("Düzenle"), this, [actions, copy] { if (actions.edit) actions.edit(copy); });
        // The entry names what the click will do, not the present state: an active campaign offers
        // "Pasifleştir".
        m_menu->addAction(campaign.active ? QStringLiteral("Pasifleştir") : QStringLiteral("Aktifleştir"), this,
            [actions, copy] { if (actions.toggle) actions.toggle(copy); });
        QAction* remove = m_menu->addAction(QStringLiteral("Sil"), this, [actions, copy] { if (actions.remove) actions.remove(copy); });
        remove->setData(QStringLiteral("danger")); // painted red by the menu's style sheet
        m_menuButton->setMenu(m_menu);
        row->addWidget(m_menuButton);
    }
}

QString CampaignCard::title() const { return m_title->text(); }
QString CampaignCard::rule() const { return m_rule->text(); }
QString CampaignCard::status() const { return m_status->text(); }
QColor CampaignCard::statusColor() const { return m_status->style().color; }

CampaignsTab::CampaignsTab(CampaignsTabActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("campaignsTab"));
    auto* column = core::makeColumn(this);
    m_pages = new CardListPages(this);
    column->addWidget(m_pages);

    // The empty view is built once and handed to the pages; m_first is kept so that setCampaigns
    // can show or hide it by the edit right.
    auto* emptyPage = new QWidget(m_pages);
    auto* emptyColumn = core::makeColumn(emptyPage, 10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("payments")), 64, core::colors::mutedIcon, emptyPage), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(core::makeLabel(QStringLiteral("Henüz kampanya yok"), 16, 600, core::colors::headingInk, 1, emptyPage), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(core::makeLabel(QStringLiteral("Örn: 3 ürün alana 1 bedava kampanyası oluşturun"), 13, 400, core::colors::slateText, 2, emptyPage), 0, Qt::AlignHCenter);
    m_first = new core::KitButton(QStringLiteral("İlk Kampanyayı Oluştur"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), emptyPage);
    connect(m_first, &QAbstractButton::clicked, this, [this] { if (m_actions.create) m_actions.create(); });
    emptyColumn->addWidget(m_first, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_pages->setEmptyPage(emptyPage);
    // No cards exist yet and m_loading is false, so a new tab starts on the empty view until
    // setLoading or setCampaigns is called.
    showPage();
}

// Loading only switches the page. The cards stay in place behind the spinner and are seen again if
// loading ends without new campaigns.
void CampaignsTab::setLoading(bool loading)
{
    m_loading = loading;
    showPage();
}

void CampaignsTab::setCampaigns(const QList<Campaign>& campaigns, const QList<ProductRecord>& products, bool canEdit)
{
    // Deleting a widget also takes it out of its layout, so the old cards are gone before new ones
    // are added; the list is cleared right after so that no dead pointer stays in it.
    for (CampaignCard* card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    // One pass over the products for every rule.
    QList<ProductRecord> named;
    // The ids the campaigns mention. Narrowing the products first keeps the name search short: 10
    // campaigns over 2000 products search at most the entries of 20 ids instead of walking all
    // 2000 for each name.
    QSet<qint64> wanted;
    for (const Campaign& c : campaigns) {
        wanted.insert(c.buyProductId);
        wanted.insert(c.freeProductId);
    }
    for (const ProductRecord& p : products) {
        if (wanted.contains(p.id))
            named.append(p);
    }
    for (const Campaign& c : campaigns) {
        auto* card = new CampaignCard(c, campaignRuleText(c, named), canEdit, m_actions, m_pages->listPage());
        m_pages->addCard(card);
        m_cards.append(card);
    }
    m_first->setVisible(canEdit);
    showPage();
}

bool CampaignsTab::showsEmptyView() const { return m_pages->showsEmptyView(); }

void CampaignsTab::showPage() { m_pages->showState(m_loading, !m_cards.isEmpty()); }

} // namespace tarvo::catalog::ui
