// The audio side of the link with a product instance: channel counts and the sample rate
// with and without the wrapper's data provider, meter packets from the collector to the
// editor's consumer, the channel group names, the labels import and the editor's release.

#include "ParamInterfaceTestSupport.h"

#include "Audio/AudioVizData.h"
#include "Core/MemoryReader.h"

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

struct CCounts {
    std::uint32_t internal, groups, inputs, outputs, sidechain;
    double rate;
    bool operator==(const CCounts&) const = default;
};

CCounts countsOf(const CAudioInterfaceClient& client)
{
    return { client.getIntChannelCount(),    client.getGroupCount(),
             client.getInputChannelCount(),  client.getOutputChannelCount(),
             client.getSidechainChannelCount(), client.getSampleRate() };
}

// The sequence numbers and rates of the "update-sample-rate" messages an editor received.
std::vector<std::pair<std::int32_t, double>> ratesOf(const CEditor& editor)
{
    std::vector<std::pair<std::int32_t, double>> out;
    for (const Bytes& body : editor.bodiesOf("update-sample-rate")) {
        CMemoryReader reader(body.data(), std::int32_t(body.size()));
        std::int32_t sequence = 0;
        double rate = 0.0;
        EXPECT_EQ(messageOf(linkmsg::kUpdateSampleRate.read(reader, sequence, rate)), "");
        out.emplace_back(sequence, rate);
    }
    return out;
}

class AudioInterfaceTest : public ::testing::Test {
protected:
    void TearDown() override { instance.base->setDataProvider(nullptr); }

    // A message from the processor, run on the editor as its connector runs it.
    template <typename Message, typename... Fields>
    static void push(CEditor& editor, const Message& kind, const Fields&... fields)
    {
        CByteBuffer block;
        ASSERT_EQ(messageOf(kind.build(block, fields...)), "");
        editor.connector->pushBaseData(block);
    }

    CLinkedInstance instance;
    CTestDataProvider provider;
};

TEST_F(AudioInterfaceTest, CountsAndRatesBeforeAndAfterTheDataProvider)
{
    CEditor& first = instance.openEditor();
    // Start values until the answers arrive.
    EXPECT_EQ(countsOf(*first.client), (CCounts { 2, 2, 2, 2, 0, 44100.0 }));
    instance.poll(first);
    // Without a data provider the processor reports ones, no sidechain and 44.1 kHz.
    EXPECT_EQ(countsOf(*first.client), (CCounts { 1, 1, 1, 1, 0, 44100.0 }));

    instance.base->setDataProvider(&provider);
    CEditor& second = instance.openEditor();
    instance.poll(second);
    EXPECT_EQ(countsOf(*second.client), (CCounts { 2, 8, 4, 2, 2, 48000.0 }));

    // The wrapper's broadcasts after a change of the rate and of the configuration.
    provider.sampleRate = 96000.0;
    instance.base->sendSampleRate(kAllClients);
    instance.base->sendIOChannelCounts(kAllClients);
    instance.poll(first);
    instance.poll(second);
    EXPECT_EQ(countsOf(*first.client), (CCounts { 1, 1, 4, 2, 2, 96000.0 }));
    // One numbering over every addressee: a reply, another client's reply, a broadcast.
    using Rates = std::vector<std::pair<std::int32_t, double>>;
    EXPECT_EQ(ratesOf(first), (Rates { { 1, 44100.0 }, { 3, 96000.0 } }));
    EXPECT_EQ(ratesOf(second), (Rates { { 2, 48000.0 }, { 3, 96000.0 } }));
}

TEST_F(AudioInterfaceTest, AnOlderRateNeverReplacesANewerOneAndBadCountsAreRefused)
{
    CEditor& editor = instance.openEditor();
    instance.poll(editor);
    push(editor, linkmsg::kUpdateSampleRate, 7, 48000.0);
    EXPECT_EQ(editor.client->getSampleRate(), 48000.0);
    push(editor, linkmsg::kUpdateSampleRate, 5, 96000.0);
    EXPECT_EQ(editor.client->getSampleRate(), 48000.0);
    push(editor, linkmsg::kUpdateSampleRate, 7, 88200.0); // an equal number is applied
    EXPECT_EQ(editor.client->getSampleRate(), 88200.0);

    // Counts cut short or out of range change nothing.
    push(editor, CLinkMessage<std::uint32_t, std::uint32_t>("update-io-channel-counts"), 6u, 6u);
    push(editor, linkmsg::kUpdateIoChannelCounts, 6u, 0xFFFFFFFFu, 0u);
    push(editor, linkmsg::kUpdateGroupCount, 100000u);
    EXPECT_EQ(countsOf(*editor.client), (CCounts { 1, 1, 1, 1, 0, 88200.0 }));
    push(editor, linkmsg::kUpdateGroupCount, 4u);
    EXPECT_EQ(editor.client->getGroupCount(), 4u);
}

TEST_F(AudioInterfaceTest, MeterPacketsReachTheEditorsConsumer)
{
    CEditor& editor = instance.openEditor();
    instance.poll(editor);
    CRecordingVizProcessor consumer;

    // Without a consumer visualisation data is ignored.
    editor.client->requestVizData(30.0);
    EXPECT_EQ(instance.poll(editor), Texts { "viz-data" });

    editor.client->setVizProcessor(&consumer);
    editor.client->listenViz(-1, CString("meter-a"));
    instance.runVizBlock(); // listens take effect at the next block: the source is switched on
    EXPECT_EQ(instance.product.collector->getFirstValue(CString("meter-a-enable"), 0), 1.0);

    CAudioVizCollector::CNamedSlot* slot = instance.viz->findSlotByName(CString("meter-a"));
    for (double level : { 0.25, 0.5 }) {
        auto* packet = new CAudioVizDataMeter();
        packet->level = level;
        instance.viz->submitVizData(*slot, packet);
    }
    editor.client->requestVizData(30.0);
    EXPECT_EQ(instance.poll(editor), Texts { "viz-data" });
    using Levels = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(consumer.meterLevels, (Levels { { "meter-a", 0.25 }, { "meter-a", 0.5 } }));
    editor.client->requestVizData(30.0);
    instance.poll(editor);
    EXPECT_EQ(consumer.meterLevels.size(), 2u) << "each packet is delivered once";

    // Processing starts and stops; no export slot table, so no export slot names.
    instance.base->sendStartViz(kAllClients);
    instance.base->sendClearClient();
    instance.base->sendStopViz(editor.client->getClientId());
    editor.client->requestExportSlotNames();
    instance.poll(editor);
    EXPECT_EQ(consumer.events, (Texts { "start", "clear", "stop" }));
    EXPECT_EQ(consumer.exportSlotCounts, std::vector<std::uint32_t> { 0 });

    // Closing the editor ends its listen: the next block switches the source off.
    instance.closeEditor(editor);
    instance.runVizBlock();
    EXPECT_EQ(instance.product.collector->getFirstValue(CString("meter-a-enable"), 0), 0.0);
}

TEST_F(AudioInterfaceTest, GroupNamesNameTheChannelGroups)
{
    CEditor& editor = instance.openEditor();
    instance.poll(editor);
    const Texts live = instance.product.texts("io-params.group-names"); // the program's names
    ASSERT_EQ(live.size(), 8u);
    EXPECT_EQ(str(editor.client->getParamElementText(1)), live[1]);

    instance.product.param("io-params.group-names").setString(0, 1, CString("Side"), nullptr, nullptr, nullptr);
    instance.poll(editor);
    EXPECT_EQ(str(editor.client->getParamElementText(1)), "Side");
    EXPECT_EQ(str(editor.client->getParamElementText(5)), live[5]);
    // Beyond the stored names: the definition's default names ("1" to "8"), then the first.
    EXPECT_EQ(str(editor.client->getParamElementText(20)), "1");

    // Without the parameter: numbers, and nothing was listened to.
    CEditor& plain = instance.openEditor("");
    const Texts answers = instance.poll(plain);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "update-param-info"), 0);
    EXPECT_EQ(str(plain.client->getParamElementText(0)), "1");
}

TEST_F(AudioInterfaceTest, TheLabelsImportReachesTheWrapperOnly)
{
    CEditor& editor = instance.openEditor();
    instance.poll(editor);
    EXPECT_EQ(messageOf(editor.client->runEvent("import-channel-labels")), "") << "without a provider: nothing";
    instance.base->setDataProvider(&provider);
    EXPECT_EQ(messageOf(editor.client->runEvent("import-channel-labels")), "");
    EXPECT_EQ(provider.imports, 1);
    EXPECT_TRUE(instance.poll(editor).empty());
}

} // namespace
