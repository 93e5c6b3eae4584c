#pragma once

#include "sales/sales_screen_ui.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace tarvo::test {

// A sales screen without widgets: records what the state showed and asked, and answers each dialog
// from a queue (an empty queue answers none, as a cancelled dialog does). Answers come back at once,
// without waiting for the event loop; beforeAnswer runs first (e.g. to close the screen meanwhile).
class FakeSalesScreenUi : public sales::SalesScreenUi {
public:
    struct Message {
        QString text;
        sales::MessageKind kind;
        bool operator==(const Message&) const = default;
    };
    struct NumberRequest {
        QString title;
        QString label;
        QString initialText;
        bool operator==(const NumberRequest&) const = default;
    };

    bool shown = true;
    QList<Message> messages;
    int clicks = 0;
    QList<bool> overlayChanges;
    std::deque<std::function<void()>> afterFrame;
    QList<std::pair<int, bool>> cartPagesShown; // index, animated

    std::deque<std::optional<qint64>> registerAnswers;
    QList<qint64> registerRequests; // user ids
    std::deque<std::optional<bool>> confirmAnswers;
    QList<catalog::BarcodeLookupResult> confirmRequests;
    std::deque<std::optional<double>> priceAnswers;
    QList<std::pair<QString, std::optional<double>>> priceRequests;
    std::deque<std::optional<catalog::ProductVariant>> variantAnswers;
    QList<QList<catalog::ProductVariant>> variantRequests;
    std::deque<std::optional<QList<sales::CartLineModifier>>> modifierAnswers;
    QList<QList<QVariantMap>> modifierRequests;
    std::deque<std::optional<QString>> numberAnswers;
    QList<NumberRequest> numberRequests;
    std::deque<std::optional<QString>> quantityAnswers;
    QList<std::pair<QString, QString>> quantityRequests; // product name, initial text

    std::function<void()> beforeAnswer;

    bool isShown() const override { return shown; }
    void showMessage(const QString& text, sales::MessageKind kind) override { messages.append({text, kind}); }
    void playClickSound() override { ++clicks; }
    void setOnlineLookupShown(bool on) override { overlayChanges.append(on); }
    void runAfterFrame(std::function<void()> step) override { afterFrame.push_back(std::move(step)); }
    void showActiveCart(int index, bool animatePages) override { cartPagesShown.append({index, animatePages}); }

    QCoro::Task<std::optional<qint64>> openRegisterDialog(qint64 userId) override;
    QCoro::Task<std::optional<bool>> confirmFoundProduct(catalog::BarcodeLookupResult result, QString sourceLabel) override;
    QCoro::Task<std::optional<double>> askSalePrice(QString productName, std::optional<double> initialPrice) override;
    QCoro::Task<std::optional<catalog::ProductVariant>> pickVariant(
        QString productName, QList<catalog::ProductVariant> variants, double basePrice) override;
    QCoro::Task<std::optional<QList<sales::CartLineModifier>>> pickModifiers(
        QList<QVariantMap> groupRows, QString productName, double basePrice) override;
    QCoro::Task<std::optional<QString>> askNumber(QString title, QString label, QString initialText) override;
    QCoro::Task<std::optional<QString>> askQuantity(QString productName, QString initialText) override;

    // Runs the queued after-frame steps (and any they queue).
    void runAfterFrameSteps();
    QStringList messageTexts() const;
    std::optional<Message> lastMessage() const;
};

} // namespace tarvo::test
