// Typed references: lookup by attribute or default path, the class test, change events,
// subscriptions that follow re-binding, and the log lines of a miss.

#include "EventTestSupport.h"
#include "support/LogCapture.h"

#include "Core/Target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zel::test {
namespace {

using Lines = std::vector<std::string>;

// An interface that is no CObject, reached by a cross-cast, and a probe that carries it.
class CTestSource {
public:
    virtual ~CTestSource() = default;
};
class CSourceProbe : public CProbe, public CTestSource {
public:
    static CObject* create() { return new CSourceProbe(); }
};
const CCreatorTableRecord sourceCreators[] = {
    { "test:source-probe", CSourceProbe::create, CProbe::initClassInfo },
    { "", nullptr, nullptr },
};

class TargetTest : public CEventTest {
protected:
    void SetUp() override
    {
        CEventTest::SetUp();
        ASSERT_EQ(CApplication::registerCreators(sourceCreators), nullptr);
        ui = makeUi();
        owner = addProbe(*ui, "owner");
    }

    int changes() const { return int(std::count(eventJournal().begin(), eventJournal().end(), "owner.pong")); }

    CObject* ui = nullptr;
    CProbe* owner = nullptr;
};

TEST_F(TargetTest, UnboundReferenceReportsANullUse)
{
    CTarget<CProbe*> target;
    CLogCapture log;
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(log.lines(),
              (Lines { "A part of the plug-in used a reference that leads nowhere; that use is left out.",
                       "ObjectName: " }));
}

TEST_F(TargetTest, RequiredMissWritesSixLinesInOrder)
{
    CTarget<CProbe*> target;
    ASSERT_EQ(owner->setAttrString("peer", "ui.nobody", true), nullptr);
    target.init(owner, "", "", nullptr, "peer");
    target.isRequired = true;
    CLogCapture log;
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(log.lines(),
              (Lines { "A part of the plug-in refers to something that does not exist; it goes on without it.",
                       "Target object not found: ui.nobody (attr: peer)", "Owner: ui.owner",
                       "A part of the plug-in used a reference that leads nowhere; that use is left out.",
                       "Owner: ui.owner", "ObjectName: ui.nobody" }));
}

TEST_F(TargetTest, PathComesFromTheAttributeOrElseTheDefault)
{
    CProbe* peer = addProbe(*ui, "peer");
    CTarget<CProbe*> byAttribute;
    byAttribute.init(owner, "ui.peer", "", nullptr, "missing-attribute");
    EXPECT_EQ(byAttribute.resolve(), nullptr) << "the default is no fallback for a missing attribute";

    CTarget<CProbe*> byDefault;
    byDefault.init(owner, "^peer", "", nullptr, "");
    EXPECT_EQ(byDefault.resolve(), peer) << "relative to the owner";

    CTarget<CProbe*> empty;
    empty.init(owner, "", "", nullptr, "");
    EXPECT_EQ(empty.resolve(), nullptr);

    ASSERT_EQ(owner->setAttrString("peer-path", "ui.peer", true), nullptr);
    CTarget<CProbe*> live;
    live.init(owner, "", "", nullptr, "peer-path");
    EXPECT_EQ(live.resolve(), peer);
    ASSERT_EQ(owner->setAttrString("peer-path", "ui.owner", true), nullptr);
    EXPECT_EQ(live.resolve(), owner) << "every lookup reads the attribute again";
}

TEST_F(TargetTest, ChangeEventRunsOnBindingAndOnEveryChangeOfTheObjectFound)
{
    CObject* plain = add(*ui, "core:object", "peer");
    CTarget<CProbe*> target;
    target.init(owner, "ui.peer", "pong", nullptr, "");
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(target.resolve(), nullptr) << "a plain object is not a probe";
    EXPECT_EQ(changes(), 1);

    plain->release();
    CProbe* peer = addProbe(*ui, "peer");
    EXPECT_EQ(target.get(), peer);
    EXPECT_EQ(target.get(), peer);
    EXPECT_EQ(changes(), 2);

    peer->release();
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(changes(), 3) << "a change to null";

    target.init(owner, "ui.owner", "pong", nullptr, "");
    EXPECT_EQ(target.resolve(), owner);
    EXPECT_EQ(changes(), 5) << "binding, then the first lookup";
}

TEST_F(TargetTest, CrossCastReachesAnInterfaceThatIsNoObject)
{
    CObject* source = add(*ui, "test:source-probe", "source");
    CTarget<CTestSource*> target;
    target.init(owner, "ui.source", "", nullptr, "");
    EXPECT_EQ(target.resolve(), dynamic_cast<CTestSource*>(source));
    target.init(owner, "ui.owner", "", nullptr, "");
    EXPECT_EQ(target.resolve(), nullptr);
}

TEST_F(TargetTest, SubscriptionsFollowTheReferenceAndLeaveWithIt)
{
    CObject* first = add(*ui, "core:object", "first");
    CObject* second = add(*ui, "core:object", "second");
    auto target = std::make_unique<CTarget<CObject*>>();
    target->listen("bang", "ping"); // recorded only: not bound yet
    EXPECT_EQ(first->broadcastEvent("bang", false), nullptr);
    EXPECT_TRUE(eventJournal().empty());

    target->init(owner, "ui.first", "", nullptr, "");
    EXPECT_EQ(first->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal(), (Lines { "owner.ping" }));

    target->init(owner, "ui.second", "", nullptr, "");
    EXPECT_EQ(first->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(second->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal(), (Lines { "owner.ping", "owner.ping" }));

    // A second proc for the same event: the hub keeps the first until the next binding.
    target->listen("bang", "pong");
    EXPECT_EQ(second->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal().back(), "owner.ping");
    target->init(owner, "ui.second", "", nullptr, "");
    EXPECT_EQ(second->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal().back(), "owner.pong");

    target.reset();
    eventJournal().clear();
    EXPECT_EQ(second->broadcastEvent("bang", false), nullptr);
    EXPECT_TRUE(eventJournal().empty()) << "a destroyed reference leaves no subscription";
}

TEST_F(TargetTest, LongLinesAreCutAt1023Characters)
{
    const std::string longPath(2000, 'x');
    CTarget<CProbe*> target;
    target.init(owner, longPath.c_str(), "", nullptr, "");
    CLogCapture log;
    EXPECT_EQ(target.get(), nullptr);
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].size(), 1023u);
    EXPECT_EQ(lines[2].rfind("ObjectName: xxx", 0), 0u);
}

} // namespace
} // namespace zel::test
