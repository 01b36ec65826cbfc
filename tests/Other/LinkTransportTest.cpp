/*
 * Tests the link between a processor-side base connector and editor-side client connectors. The
 * fixture gives the processor root a plugin object holding the base connector and a test endpoint
 * wired to each other. Each `openEditor` builds a separate root whose client connector finds the
 * base through a pointer to `processorRoot`. Editors send with `sendToBase`, and the base replies
 * with `sendToClient`. Deliveries to editors happen only when `tick` advances the manual clock and
 * pumps the run loop. The tests cover id assignment, broadcasts, dropped queues, damaged messages,
 * pushes from other threads, the poll rate, object lifetimes and heap use.
 */
#include "Audio/LinkMessages.h"
#include "Audio/VizTestSupport.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Other/LinkTransportUni.h"
#include "support/HeapHooks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace zel::test {
namespace {

using CEcho = CLinkMessage<std::uint32_t, CString>;
using CNote = CLinkMessage<CString>;

// Copies test bytes into a buffer that a connector can take.
CByteBuffer block(const Bytes& bytes)
{
    CByteBuffer buffer;
    buffer.assign(bytes.data(), std::uint32_t(bytes.size()));
    return buffer;
}

// Builds a "note" message carrying one string. An empty error message means the build succeeded.
CByteBuffer note(const char* text)
{
    CByteBuffer buffer;
    EXPECT_EQ(messageOf(CNote("note").build(buffer, CString(text))), "");
    return buffer;
}

// Decodes the text of each received "note", skipping every other message name.
std::vector<std::string> notesOf(const CTestEndpoint& endpoint)
{
    std::vector<std::string> texts;
    for (const auto& [name, body] : endpoint.received) {
        if (name != "note")
            continue;
        CMemoryReader reader(body.data(), std::int32_t(body.size()));
        CString text;
        EXPECT_EQ(messageOf(reader.readString(text)), "");
        texts.push_back(str(text));
    }
    return texts;
}

class LinkTransportTest : public ::testing::Test {
protected:
    struct CEditor {
        CObject* root = nullptr;
        CParamInterfaceClientConnectorUni* connector = nullptr;
        CTestEndpoint* client = nullptr;
    };

    void SetUp() override
    {
        // Order matters: the base connector exists before the endpoint, and then each is pointed
        // at the other.
        ensureVizClasses();
        ASSERT_EQ(messageOf(CApplication::initRootObject(processorRoot, "")), "");
        CObject* plugin = nullptr;
        CObject* made = nullptr;
        ASSERT_EQ(messageOf(makeObject(*processorRoot, "core:object", "plugin", {}, &plugin)), "");
        ASSERT_EQ(messageOf(makeObject(*plugin, "other:param-interface-base-connector-uni", "interface-base-connector", {},
                                       &made)),
                  "");
        base = dynamic_cast<CParamInterfaceBaseConnectorUni*>(made);
        ASSERT_EQ(messageOf(makeObject(*plugin, "test:endpoint", "interface-base", {}, &made)), "");
        baseEnd = dynamic_cast<CTestEndpoint*>(made);
        baseEnd->connector = base;
        base->setBaseObject(&baseEnd->endpoint);
    }

    void TearDown() override
    {
        // Editors are closed newest first. `closeEditor` clears `root`, so an editor a test
        // already closed is not released again.
        for (auto it = editors.rbegin(); it != editors.rend(); ++it)
            closeEditor(*it);
        // The processor root goes last, after every editor. A test that released it early leaves
        // it null.
        if (processorRoot)
            processorRoot->release();
    }

    // An editor tree whose client connector finds the base connector through the root pointer.
    CEditor& openEditor(const char* fps = "40")
    {
        CEditor editor;
        EXPECT_EQ(messageOf(CApplication::initRootObject(editor.root, "")), "");
        // The address of `processorRoot` is passed, not its value.
        EXPECT_EQ(messageOf(editor.root->setAttrPtr("BaseConnectorRootPtr", &processorRoot, false)), "");
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(makeObject(*editor.root, "other:param-interface-client-connector-uni",
                                       "interface-client-connector",
                                       { { "base-connector", "plugin.interface-base-connector" }, { "fps", fps } },
                                       &made)),
                  "");
        editor.connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(made);
        EXPECT_EQ(messageOf(makeObject(*editor.root, "test:endpoint", "interface-client", {}, &made)), "");
        editor.client = dynamic_cast<CTestEndpoint*>(made);
        editor.client->connector = base;
        if (editor.connector)
            editor.connector->setClientObject(&editor.client->endpoint);
        // A deque keeps the returned reference valid when later editors are pushed.
        editors.push_back(editor);
        return editors.back();
    }

    void closeEditor(CEditor& editor)
    {
        if (editor.root)
            editor.root->release();
        editor.root = nullptr;
    }

    bool echo(CEditor& editor, const char* text)
    {
        CByteBuffer request;
        // The echo carries the sender's client id and the text.
        EXPECT_EQ(messageOf(CEcho("echo").build(request, std::uint32_t(editor.connector->getClientId()),
                                                CString(text))),
                  "");
        return editor.connector->sendToBase(request);
    }

    int tick(double seconds = 0.025)
    {
        clock.advance(seconds);
        // The default 25 ms is one period at 40 fps. The return value is what `pump` reports,
        // which the tests compare with 1 when a poll was due.
        return loop.pump();
    }

    CManualClock clock;
    // `clock` is declared first, so it exists before `loop` is built from it.
    CRunLoop loop { &clock };
    CObject* processorRoot = nullptr;
    CParamInterfaceBaseConnectorUni* base = nullptr;
    CTestEndpoint* baseEnd = nullptr;
    std::deque<CEditor> editors;
};

TEST_F(LinkTransportTest, ClientsGetIdsInOrderThatAreNeverReused)
{
    CEditor& first = openEditor();
    CEditor& second = openEditor();
    EXPECT_EQ(first.connector->getClientId(), 0);
    EXPECT_EQ(second.connector->getClientId(), 1);
    closeEditor(first);
    // The closed editor's id 0 is not handed out again, so the third client gets 2.
    EXPECT_EQ(openEditor().connector->getClientId(), 2);
}

TEST_F(LinkTransportTest, RepliesArriveAtTheNextPollInQueueOrder)
{
    CEditor& editor = openEditor();
    EXPECT_TRUE(echo(editor, "hello"));
    EXPECT_TRUE(editor.client->received.empty()); // queued, never delivered inside the call
    // A single pump delivers both replies.
    EXPECT_EQ(tick(), 1);
    // The echo answers with the text and then "!".
    EXPECT_EQ(notesOf(*editor.client), (std::vector<std::string> { "hello", "!" }));
}

TEST_F(LinkTransportTest, ABroadcastReachesEveryClientWithTheSameBytes)
{
    CEditor& first = openEditor();
    CEditor& second = openEditor();
    CByteBuffer message = note("to all");
    base->sendToClient(kAllClients, message);
    // The block was moved into the queue, so the caller is left with an empty buffer.
    EXPECT_TRUE(message.isEmpty()); // the last client took the block itself
    tick();
    EXPECT_EQ(notesOf(*first.client), (std::vector<std::string> { "to all" }));
    // Both clients received identical name and body pairs.
    EXPECT_EQ(first.client->received, second.client->received);
}

TEST_F(LinkTransportTest, EmptyBlocksAndUnknownClientsQueueNothing)
{
    CEditor& editor = openEditor();
    CByteBuffer empty;
    // An empty block is not queued, and there is no client 7.
    base->sendToClient(0, empty);
    CByteBuffer stray = note("nobody");
    base->sendToClient(7, stray);
    EXPECT_FALSE(stray.isEmpty()); // not queued: still the caller's
    CByteBuffer taken;
    EXPECT_FALSE(base->takeClientData(0, taken));
    tick();
    EXPECT_TRUE(editor.client->received.empty());
}

TEST_F(LinkTransportTest, AnUnregisteredClientsQueueIsDropped)
{
    CEditor& editor = openEditor();
    CByteBuffer pending = note("pending");
    base->sendToClient(0, pending);
    closeEditor(editor); // frees what was still queued
    CByteBuffer late = note("late");
    // After the client is closed, sending to id 0 queues nothing.
    base->sendToClient(0, late);
    CByteBuffer taken;
    EXPECT_FALSE(base->takeClientData(0, taken));
}

TEST_F(LinkTransportTest, WithoutTheRootPointerTheConnectorLooksInItsOwnTree)
{
    CObject* plugin = processorRoot->findObjectByPath("plugin");
    CObject* made = nullptr;
    ASSERT_EQ(messageOf(makeObject(*plugin, "other:param-interface-client-connector-uni", "local",
                                   { { "base-connector", "plugin.interface-base-connector" } }, &made)),
              "");
    // With no editor open, this connector is the first client and gets id 0.
    EXPECT_EQ(dynamic_cast<CParamInterfaceClientConnectorUni&>(*made).getClientId(), 0);

    const std::string missing = messageOf(makeObject(*plugin, "other:param-interface-client-connector-uni", "lost",
                                                     { { "base-connector", "plugin.nowhere" } }));
    EXPECT_EQ(missing, "Unable to find object 'plugin.nowhere' ('plugin.nowhere') at .");
    const std::string mistyped = messageOf(makeObject(*plugin, "other:param-interface-client-connector-uni", "odd",
                                                      { { "base-connector", "plugin.interface-base" } }));
    EXPECT_EQ(mistyped, "Incompatible type of object 'plugin.interface-base' ('plugin.interface-base') at .");
}

TEST_F(LinkTransportTest, DamagedEditorMessagesFailWithoutHarmingTheBase)
{
    CEditor& editor = openEditor();
    Bytes request;
    {
        CByteBuffer good;
        EXPECT_EQ(messageOf(CEcho("echo").build(good, 0u, CString("x"))), "");
        request = bytesOf(good);
    }
    const Bytes cases[] = {
        Bytes(request.begin(), request.end() - 2), // the text runs past the end
        hexBytes("FFFFFF7F 41"),                   // a name length beyond the block
        hexBytes("03000000 616263"),               // a name the base has no handler for
        hexBytes("0200"),                          // not even a name length
    };
    // Each damaged block is refused.
    for (const Bytes& bytes : cases)
        EXPECT_FALSE(editor.connector->sendToBase(block(bytes)));
    // The intact request still succeeds after the failures.
    EXPECT_TRUE(editor.connector->sendToBase(block(request)));

    base->setBaseObject(nullptr);
    EXPECT_FALSE(editor.connector->sendToBase(block(request)));
    CByteBuffer reply;
    // Called directly, the base reports the missing object as an error.
    EXPECT_EQ(messageOf(base->processClientData(block(request))), "No base object defined.");
}

TEST_F(LinkTransportTest, ABadBlockInABatchIsLoggedAndTheOthersStillRun)
{
    CEditor& editor = openEditor();
    // Blocks pushed from another thread wait for the connector's own thread.
    std::thread other([&] {
        for (const char* text : { "first", "", "third" }) {
            // An empty text stands for a block whose event name the client has no handler for.
            CByteBuffer message = *text ? note(text) : block(hexBytes("03000000 626164"));
            editor.connector->pushBaseData(message);
        }
    });
    other.join();
    // Blocks pushed from the other thread are not delivered until the loop runs.
    EXPECT_TRUE(editor.client->received.empty());
    CLogCapture log;
    tick();
    // The bad block is skipped and logged, and the two good ones still arrive in order.
    EXPECT_EQ(notesOf(*editor.client), (std::vector<std::string> { "first", "third" }));
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("Unknown event 'bad'.") != std::string::npos;
    EXPECT_TRUE(logged);

    editor.connector->setClientObject(nullptr);
    CByteBuffer orphan = note("orphan");
    std::thread([&] { editor.connector->pushBaseData(orphan); }).join();
    // The block pushed without a client object fails only when it is processed.
    EXPECT_EQ(messageOf(editor.connector->onProcessBaseData()), "No client object defined.");
}

TEST_F(LinkTransportTest, ChangingTheRateRetunesTheOneTimer)
{
    CEditor& editor = openEditor("40");
    // At 40 fps, 25 ms reaches one period.
    EXPECT_EQ(tick(0.025), 1);
    EXPECT_EQ(messageOf(editor.connector->setAttrString("fps", "10", true)), "");
    EXPECT_EQ(tick(0.025), 0);
    // After switching to 10 fps, 0.025 + 0.08 = 0.105 s has passed, beyond the 0.1 s period.
    EXPECT_EQ(tick(0.08), 1);
    EXPECT_EQ(tick(0.1), 1); // still one timer
    EXPECT_EQ(messageOf(editor.connector->setAttrString("fps", "0", true)), "");
    // At fps 0 no poll runs, even after a whole second.
    EXPECT_EQ(tick(1.0), 0);
}

TEST_F(LinkTransportTest, ClientsOutlivingTheirBaseConnectorFailQuietly)
{
    CEditor& editor = openEditor();
    CByteBuffer pending = note("pending");
    base->sendToClient(0, pending);
    processorRoot->release();
    // Cleared so that TearDown does not release the root again.
    processorRoot = nullptr;
    // The pending note was queued on the released base, so nothing reaches the editor.
    EXPECT_FALSE(echo(editor, "anyone?"));
    tick();
    EXPECT_TRUE(editor.client->received.empty());
}

TEST_F(LinkTransportTest, QueueingFromTheAudioSideUsesNoSystemHeap)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer build brings its own allocator";
    openEditor();
    openEditor();
    long allocations = 0;
    for (int round = 0; round < 40; ++round) {
        heaphooks::startCounting();
        for (int i = 0; i < 16; ++i) {
            CByteBuffer update;
            destroyError(CNote("note").build(update, CString("meter")));
            // Odd values of i address client 1, and even values broadcast to every client.
            base->sendToClient(i % 2 ? 1 : kAllClients, update);
        }
        const long made = heaphooks::stopCounting();
        // Only rounds 2 to 39 count. Each tick drains the queues before the next round.
        if (round >= 2) // the first rounds warm the pools
            allocations += made;
        tick();
    }
    EXPECT_EQ(allocations, 0);
}

// The whole road: meter packets posted on an audio thread, an editor that listens and
// polls, the collected reply, and the enable switch.
TEST_F(LinkTransportTest, MeterPacketsTravelFromAProducerThreadToThePollingEditor)
{
    CTestInstance instance = makeInstance();
    baseEnd->collector = instance.collector;
    CEditor& editor = openEditor();
    const char* const source = "plugin.modMain.modMeterOut";

    CLinkIdSource ids;
    // Listen ids are drawn for this editor's client id.
    ids.setClientId(editor.connector->getClientId());
    const std::uint32_t listenId = ids.next(CLinkIdSource::kVizListen);
    CByteBuffer listen;
    EXPECT_EQ(messageOf(linkmsg::kListenViz.build(listen, -1, CString(source), listenId)), "");
    EXPECT_TRUE(editor.connector->sendToBase(listen));

    std::thread audio([&] {
        CAudioVizCollector::CNamedSlot* slot = instance.collector->findSlotByName(source);
        // The listen takes effect in this block, and the packets follow it.
        instance.runBlock(); // the listen arrives: the meter is switched on
        for (int i = 0; i < 5; ++i)
            instance.collector->submitVizData(*slot, meter(0.1 * (i + 1)));
        // vizTime is set under the environment's spin lock.
        CSpinLockGuard hold(instance.env->lock);
        instance.env->vizTime = 1.5;
    });
    audio.join();
    // The listen switched the meter's enable parameter on.
    EXPECT_EQ(instance.params->switchValue("plugin.modMain.modMeterOut-enable"), 1.0);

    CByteBuffer request;
    EXPECT_EQ(messageOf(linkmsg::kRequestVizData.build(request, std::uint32_t(editor.connector->getClientId()), 40.0)),
              "");
    EXPECT_TRUE(editor.connector->sendToBase(request));
    tick();
    ASSERT_EQ(editor.client->received.size(), 1u);
    EXPECT_EQ(editor.client->received[0].first, "viz-data");
    const CParsedVizData parsed = parseVizData(editor.client->received[0].second);
    EXPECT_EQ(parsed.time, 1.5);
    ASSERT_EQ(parsed.groups.size(), 1u);
    EXPECT_EQ(parsed.groups[0].name, source);
    ASSERT_EQ(parsed.groups[0].packets.size(), 5u);
    EXPECT_EQ(parsed.groups[0].packets[4].level, 0.1 * 5);
    // The requested 40 fps reached the environment.
    EXPECT_EQ(instance.env->requestedFps, 40.0);

    CByteBuffer unlisten;
    EXPECT_EQ(messageOf(linkmsg::kUnlistenViz.build(unlisten, listenId)), "");
    EXPECT_TRUE(editor.connector->sendToBase(unlisten));
    // The unlisten takes effect in the next block and switches the meter off.
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue("plugin.modMain.modMeterOut-enable"), 0.0);

    closeEditor(editor);
    instance.release();
}

} // namespace
} // namespace zel::test
