#pragma once

// What the tests of events, timers, shared attributes and typed references share: a probe
// class whose events keep a journal, the creators of the classes under test, and a fixture
// whose test thread owns a run loop with a clock the test moves.

#include "ObjectTestSupport.h"

#include "Core/AttrDoubler.h"
#include "Core/EventBridge.h"
#include "Core/RunLoop.h"
#include "Core/SharedAttribute.h"
#include "Core/TimerQueued.h"
#include "UI/Windows/UIEventBridge.h"

#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

namespace zel::test {

// Every event of a probe appends "<short name>.<event>".
inline std::vector<std::string>& eventJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// "test:probe": the events "ping" (with parameters) and "pong" (without). A test may hang
// an action on "ping"; the parameters and the thread of the last call are kept.
class CProbe : public CObject {
public:
    static CObject* create() { return new CProbe(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        ZEL_EVENT_HANDLER_PARAMS(info, "ping", CProbe, onPing);
        ZEL_EVENT_HANDLER(info, "pong", CProbe, onPong);
    }

    CError* onPing(CAttrMap& params)
    {
        eventJournal().push_back(narrow(getShortName()) + ".ping");
        lastParams = params;
        lastThread = pthread_self();
        return onPingAction ? onPingAction(*this) : nullptr;
    }
    CError* onPong()
    {
        eventJournal().push_back(narrow(getShortName()) + ".pong");
        return nullptr;
    }

    // The text of a parameter of the last "ping"; "-" when it had none.
    std::string param(const char* name) const
    {
        const CAttrValue* value = lastParams.get(name);
        return value ? narrow(value->getString()) : "-";
    }

    std::function<CError*(CProbe&)> onPingAction;
    CAttrMap lastParams;
    pthread_t lastThread {};
};

inline const CCreatorTableRecord eventTestCreators[] = {
    { "core:attr-doubler", CAttrDoubler::create, CAttrDoubler::initClassInfo },
    { "core:shared-attribute", CSharedAttribute::create, CSharedAttribute::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:probe", CProbe::create, CProbe::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

// Runs the three passes of an object built by hand, after its attributes were set.
inline CError* runPasses(CObject& object)
{
    if (CError* error = object.init())
        return error;
    if (CError* error = object.initPost())
        return error;
    return object.initChilds();
}

// The object model's fixture plus the classes above and a run loop of the test thread, so
// that a "ui:ui-event-bridge" built here delivers when the test pumps.
class CEventTest : public CObjectModelTest {
protected:
    void SetUp() override
    {
        CObjectModelTest::SetUp();
        ASSERT_EQ(CApplication::registerCreators(eventTestCreators), nullptr);
        eventJournal().clear();
    }

    // A new instance root with a user-interface bridge "ui" below it.
    CObject* makeUi()
    {
        CObject* root = makeRoot();
        CObject* ui = add(*root, "ui:ui-event-bridge", "ui");
        EXPECT_EQ(runPasses(*ui), nullptr);
        return ui;
    }

    CProbe* addProbe(CObject& parent, const char* name)
    {
        return static_cast<CProbe*>(add(parent, "test:probe", name));
    }

    CManualClock clock;
    CRunLoop loop { &clock };
};

} // namespace zel::test
