/*
 * Stands in for the sales screen's dialogs in tests: the dialog coroutines share one pattern, in
 * which the request is recorded, the beforeAnswer hook runs if it is set, and the next queued
 * answer is handed back. The other methods run the queued after-frame steps and read back the
 * recorded messages. No coroutine here awaits anything, so a call goes from recording to answer in
 * one go.
 */
#include "support/fake_sales_screen_ui.h"

namespace tarvo::test {

namespace {

// Takes one entry per call, and an entry without a value uses up its turn. With nullopt and then
// 5.0 in priceAnswers, the first price dialog gets nothing, the second 5.0, and a third nothing
// again because the queue is empty.
template <typename T>
std::optional<T> takeAnswer(std::deque<std::optional<T>>& queue)
{
    std::optional<T> answer;
    if (!queue.empty()) {
        if (queue.front())
            answer.emplace(*queue.front());
        queue.pop_front();
    }
    return answer;
}

} // namespace

QCoro::Task<std::optional<qint64>> FakeSalesScreenUi::openRegisterDialog(qint64 userId)
{
    // Recorded before the hook runs and answered after it, so beforeAnswer can see this request
    // and still queue its answer.
    registerRequests.append(userId);
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(registerAnswers);
}

QCoro::Task<std::optional<bool>> FakeSalesScreenUi::confirmFoundProduct(catalog::BarcodeLookupResult result, QString)
{
    confirmRequests.append(result);
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(confirmAnswers);
}

QCoro::Task<std::optional<double>> FakeSalesScreenUi::askSalePrice(QString productName, std::optional<double> initialPrice)
{
    priceRequests.append({productName, initialPrice});
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(priceAnswers);
}

QCoro::Task<std::optional<catalog::ProductVariant>> FakeSalesScreenUi::pickVariant(
    QString, QList<catalog::ProductVariant> variants, double)
{
    variantRequests.append(variants);
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(variantAnswers);
}

QCoro::Task<std::optional<QList<sales::CartLineModifier>>> FakeSalesScreenUi::pickModifiers(
    QList<QVariantMap> groupRows, QString, double)
{
    modifierRequests.append(groupRows);
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(modifierAnswers);
}

QCoro::Task<std::optional<QString>> FakeSalesScreenUi::askNumber(QString title, QString label, QString initialText)
{
    numberRequests.append({title, label, initialText});
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(numberAnswers);
}

QCoro::Task<std::optional<QString>> FakeSalesScreenUi::askQuantity(QString productName, QString initialText)
{
    quantityRequests.append({productName, initialText});
    if (beforeAnswer)
        beforeAnswer();
    co_return takeAnswer(quantityAnswers);
}

void FakeSalesScreenUi::runAfterFrameSteps()
{
    while (!afterFrame.empty()) {
        // The step leaves the queue before it runs, since it may add more; one that always queued
        // itself again would keep this loop going forever.
        auto step = std::move(afterFrame.front());
        afterFrame.pop_front();
        step();
    }
}

QStringList FakeSalesScreenUi::messageTexts() const
{
    QStringList texts;
    for (const auto& message : messages)
        texts.append(message.text);
    return texts;
}

std::optional<FakeSalesScreenUi::Message> FakeSalesScreenUi::lastMessage() const
{
    if (messages.isEmpty())
        return std::nullopt;
    return messages.last();
}

} // namespace tarvo::test
