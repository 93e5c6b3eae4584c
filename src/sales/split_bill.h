#pragma once

#include "devices/receipt_data.h"
#include "sales/campaign_engine.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"
#include "sales/multi_tender.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::sales {

// Line key -> the units one person takes.
using ShareQuantities = QHash<QString, qint64>;

// One cart line as the split bill offers it.
struct SplitBillLine {
    QString key;
    QString productName;
    qint64 quantity = 0;
    double unitPrice = 0; // the line's unit price (override, else price plus options)
    QString detailText;
    double discountPercent = 0;
    qint64 chosen = 0; // 0..quantity

    bool operator==(const SplitBillLine&) const = default;
};

// Every line of the cart, fully chosen.
QList<SplitBillLine> loadSplitBillLines(const Cart& cart, const CartCatalog& catalog);
double splitLineAmount(const SplitBillLine& line);
double selectedShareAmount(const QList<SplitBillLine>& lines);
// Some units chosen and more than 0.009 to pay.
bool canPayShare(const QList<SplitBillLine>& lines);

// One person's share as the dialog hands it over.
struct SplitShare {
    int personNumber = 1;
    QList<SplitBillLine> lines; // only lines with units chosen
    double selectedAmount = 0;
};
SplitShare makeSplitShare(int personNumber, const QList<SplitBillLine>& lines);
ShareQuantities shareQuantities(const SplitShare& share);

// How the person pays.
struct SharePayment {
    QString method; // "Nakit", "Kredi Kartı" or "Parçalı"
    QList<TenderPart> parts; // "Parçalı" only
    std::optional<double> cashSum; // "Parçalı" only
    std::optional<double> cardSum; // "Parçalı" only
    bool terminalUsed = false;
    QString saleReference; // "Parçalı" only: the tender's payment attempt (its tenders in progress)
};

// The split tender of one share: its card charge, where its tenders are written as they are taken, and
// the booking of the tenders when it ends without the share.
struct ShareTender {
    ChargeCard chargeCard;
    TenderHolding holding;
    std::function<QCoro::Task<>(QList<TenderPart>)> onCancelledWithParts;
};

// The campaigns are settled once, on the cart as it stood when the split began: shares carry the
// savings in proportion to their lines and the last share the rest with the gifts. Worked out again
// on the shrinking cart, a buy-3-get-1 would lose its gift once a share took some of the units.
struct SplitCampaignPlan {
    CampaignOutcome outcome;
    double openingSavings = 0;
    double openingLines = 0; // line totals of the whole cart
    double savingsTaken = 0; // by the shares stored so far
    int sharesStored = 0;
};
SplitCampaignPlan fixSplitCampaignPlan(const Cart& cart, const CartCatalog& catalog);

// Every line taken with at least its whole quantity.
bool isLastShare(const Cart& cart, const ShareQuantities& quantities);

struct ShareAmounts {
    double lines = 0; // the chosen units with their line discounts
    double savings = 0; // campaign share
    double discount = 0; // savings plus the basket discount share
    double total = 0; // after the service charge
};
ShareAmounts shareAmounts(const Cart& cart, const ShareQuantities& quantities, const SplitCampaignPlan& plan, bool lastShare);

// A line taken in part keeps the rest; a line taken whole leaves the cart (and the selection).
void removeShareQuantities(Cart& cart, const ShareQuantities& quantities);

// The share's order items and receipt lines; the planned gifts only with the last share.
QList<QVariantMap> buildShareOrderItems(const Cart& cart, const CartCatalog& catalog, const ShareQuantities& quantities,
    const SplitCampaignPlan& plan, bool lastShare);
QList<devices::ReceiptLine> buildShareReceiptLines(const Cart& cart, const CartCatalog& catalog,
    const ShareQuantities& quantities, const SplitCampaignPlan& plan, bool lastShare);

// What the split bill dialog is given.
struct SplitBillServices {
    std::function<QList<SplitBillLine>()> loadLines;
    // Records one share; false after the reason was shown.
    std::function<QCoro::Task<bool>(SplitShare, SharePayment)> payShare;
    // What the chosen units will be charged (discounts and service charge applied).
    std::function<double(ShareQuantities)> shareTotal;
    // Before the split tender opens: whether the share could be stored now; false after the reason
    // was shown.
    std::function<QCoro::Task<bool>(SplitShare)> checkShare;
    // A fresh split tender for the share about to be paid in parts.
    std::function<ShareTender()> openShareTender;
};

} // namespace tarvo::sales
