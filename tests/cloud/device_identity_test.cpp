#include "backup/ui/backup_cards.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "core/ui/kit_label.h"
#include "feed_device.h"
#include "support/cloud_stand_in.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

const QString kPrefix = QString::fromLatin1(data::SecureStore::kKeyPrefix);

// An installation made afresh on a machine: nothing kept yet, not even a device key.
void makeNew(FeedDevice& device)
{
    for (const char* name : { cloud::kDeviceCodeSecureName, cloud::kDeviceCodeClaimedSecureName, cloud::kDeviceKeySecureName })
        device.secrets->remove(kPrefix + QString::fromLatin1(name)).waitForFinished();
    device.restart();
}

// The code the installation goes out with, once its first cloud call has settled it.
QString codeInTheCloud(FeedDevice& device)
{
    const core::OrderedJson base = await(device.context->cloudEdge().cloudRequestBase());
    const core::OrderedJson* code = base.find(QStringLiteral("device_id"));
    return code ? code->toString() : QString();
}

QString keptCode(FeedDevice& device)
{
    return device.secrets->read(kPrefix + QString::fromLatin1(cloud::kDeviceCodeSecureName)).result().value_or(QString());
}

class DeviceIdentityTest : public ::testing::Test {
protected:
    CloudStandIn standIn;
    FeedDevice first { standIn.baseUrl(), standIn.anonKey(), QStringLiteral("one-machine") };
    FeedDevice second { standIn.baseUrl(), standIn.anonKey(), QStringLiteral("one-machine") };
};

// Two installations on one machine each have a code of their own, taken by the cloud under their own
// keys and kept across restarts; an installation that was known by the machine's code keeps it.
TEST_F(DeviceIdentityTest, InstallationsOnOneMachineHaveCodesOfTheirOwn)
{
    makeNew(first);
    makeNew(second);
    const QString firstCode = codeInTheCloud(first);
    const QString secondCode = codeInTheCloud(second);
    EXPECT_TRUE(cloud::looksLikeDeviceCode(firstCode)) << firstCode.toStdString();
    EXPECT_NE(firstCode, secondCode);
    for (FeedDevice* device : { &first, &second }) {
        EXPECT_TRUE(await(device->context->deviceCodes().isClaimed()));
        EXPECT_EQ(await(device->context->deviceCodes().replacedCode()), std::nullopt);
    }

    first.restart();
    EXPECT_EQ(first.code(), firstCode);
    EXPECT_EQ(codeInTheCloud(first), firstCode);

    // From before codes were kept: a device key, no code. The cloud knows it by the machine's code.
    first.secrets->remove(kPrefix + QString::fromLatin1(cloud::kDeviceCodeSecureName)).waitForFinished();
    first.secrets->remove(kPrefix + QString::fromLatin1(cloud::kDeviceCodeClaimedSecureName)).waitForFinished();
    first.restart();
    EXPECT_EQ(first.code(), cloud::deviceCodeFor(QStringLiteral("one-machine")));
    EXPECT_TRUE(await(first.context->deviceCodes().isClaimed()));
}

// A new installation that drew a code the cloud has for another one gives it up for another code and
// says so on the data-flow card; the holder goes on as before.
TEST_F(DeviceIdentityTest, ACodeHeldByAnotherInstallationIsNeverTakenOver)
{
    makeNew(first);
    const QString held = codeInTheCloud(first);
    makeNew(second);
    second.secrets->write(kPrefix + QString::fromLatin1(cloud::kDeviceCodeSecureName), held).waitForFinished();
    second.restart();
    ASSERT_EQ(second.code(), held);

    const QString given = codeInTheCloud(second);
    EXPECT_NE(given, held);
    EXPECT_TRUE(cloud::looksLikeDeviceCode(given));
    EXPECT_EQ(keptCode(second), given);
    EXPECT_EQ(await(second.context->deviceCodes().replacedCode()), held);
    second.restart();
    EXPECT_EQ(second.code(), given);
    EXPECT_TRUE(await(second.context->deviceCodes().isClaimed()));

    first.restart();
    EXPECT_EQ(codeInTheCloud(first), held);
    EXPECT_EQ(await(first.context->deviceCodes().replacedCode()), std::nullopt);

    backup::ui::DataFlowCardServices services;
    services.deviceCode = [&] { return second.context->deviceCode(); };
    services.replacedDeviceCode = [&] { return second.context->deviceCodes().replacedCode(); };
    backup::ui::DataFlowCard card(std::move(services));
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(waitFor([&] { return card.codeNote()->isVisible(); }));
    EXPECT_EQ(card.codeNote()->text(),
        QStringLiteral("%1 kodu bulutta başka bir kurulumda kayıtlı olduğu için bu kurulumun kodu %2 olarak değiştirildi.").arg(held, given));
    EXPECT_EQ(card.statusValue(QStringLiteral("Cihaz kodu")), given);
    keepScreenshot(&card, QStringLiteral("data-flow-replaced-code"));
}

} // namespace
} // namespace tarvo::test
