// Objects: creation by tag, names, removal and release, run-time templates, and the typed
// lookups and child creation with their errors.

#include "ObjectTestSupport.h"
#include "support/LogCapture.h"
#include "support/ObjectPasses.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace zel::test {
namespace {

// Only the shared fixture: fresh registries, the test creators, and roots released in TearDown.
class ObjectTreeTest : public CObjectModelTest {};

// Null becomes "(null)", so a failed add still compares as text instead of being dereferenced.
std::string fullNameOf(const CObject* object) { return object ? narrow(object->getFullName()) : "(null)"; }

TEST_F(ObjectTreeTest, ChildrenAreNamedWithTheNextFreeIndex)
{
    CObject* root = makeRoot();
    CObject* p = add(*root, "core:object", "p");
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "x")), "p.x");
    // A name that is taken already gets the next index, #1 and then #2.
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "x")), "p.x#1");
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "x")), "p.x#2");

    // An explicit index that is free is kept as given.
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "y#5")), "p.y#5");
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "y")), "p.y") << "index 0 was free";
    // After y and y#5 the next y gets #6, one above the highest index in use, not the free #1; a
    // repeated y#5 likewise becomes y#7.
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "y")), "p.y#6");
    EXPECT_EQ(fullNameOf(add(*p, "core:object", "y#5")), "p.y#7");

    // An empty name is handled like any other: the first child keeps it and the second becomes
    // "#1".
    EXPECT_EQ(fullNameOf(add(*root, "core:object", "")), "");
    EXPECT_EQ(fullNameOf(add(*root, "core:object", "")), "#1");

    // 2147483647 is the largest 32-bit signed index, so once it is taken no higher index is left
    // for another z.
    CObject* last = add(*p, "core:object", "z#2147483647");
    ASSERT_NE(last, nullptr);
    CObject* none = nullptr;
    EXPECT_EQ(takeMessage(p->addChild(none, "core:object", "z#2147483647", false)),
              "No free index left for a child named 'z#2147483647'.");
    // On failure no child is made and the out pointer stays null.
    EXPECT_EQ(none, nullptr);
}

TEST_F(ObjectTreeTest, IdsAndRootContexts)
{
    CObject* root = makeRoot();
    // Ids count from the instance root, which has 0, in creation order.
    EXPECT_EQ(root->getId(), 0u);
    EXPECT_EQ(add(*root, "core:object", "a")->getId(), 1u);
    EXPECT_EQ(add(*root, "core:object", "b")->getId(), 2u);
    // The children share their root's context, and getRoot leads back to the instance root.
    EXPECT_EQ(root->getChild(1)->getRootContextId(), root->getRootContextId());
    EXPECT_EQ(root->getChild(0)->getRoot(), root);

    // Children of the shared root carry kNoId instead of a counted id.
    CObject* shared = add(*getSharedRoot(), "core:object", "s");
    EXPECT_EQ(shared->getId(), CObject::kNoId) << "the shared tree has no root context";
    EXPECT_EQ(shared->getRootContext(), nullptr);
}

TEST_F(ObjectTreeTest, UnknownTagsMakePlainObjectsAndSayWhere)
{
    CObject* root = makeRoot();
    CObject* p = add(*root, "core:object", "p");
    // The capture starts after p exists, so only the four adds below can log.
    CLogCapture log;
    CObject* plain = add(*p, "test:unknown", "n");
    add(*p, "template", "t");
    add(*p, "content", "c");
    add(*root, "test:unknown", "m");
    // A part below a named object ends with " // " and its parent's full name. One below the root
    // gets no suffix, and the template and content parts log nothing.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string> {
                  "The part 'n' of the plug-in's description is of an unknown kind, 'test:unknown'; a plain object "
                  "that does nothing stands in. // p",
                  "The part 'm' of the plug-in's description is of an unknown kind, 'test:unknown'; a plain object "
                  "that does nothing stands in." }));
    EXPECT_EQ(typeid(*plain), typeid(CObject));
    EXPECT_EQ(narrow(plain->getTag()), "test:unknown");
    // A registered tag builds its own class.
    EXPECT_EQ(typeid(*add(*p, "test:recorder", "r")), typeid(CRecorder));
}

TEST_F(ObjectTreeTest, FailedOnChildAddedLeavesTheChildAttached)
{
    CObject* failing = add(*makeRoot(), "test:failing", "f");
    // With refuse-children set, CFailing's onChildAdded returns an error.
    ASSERT_EQ(failing->setAttrString("refuse-children", "true", true), nullptr);
    CObject* child = nullptr;
    // addChild passes that error on, but the child is attached already: the out pointer is set and
    // findChild reaches it.
    CError* error = failing->addChild(child, "core:object", "c", false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(narrow(error->getLines()[0]), "child refused");
    destroyError(error);
    EXPECT_NE(child, nullptr);
    EXPECT_EQ(failing->findChild("c"), child);
}

TEST_F(ObjectTreeTest, ReleaseDestroysTheLastChildFirstAndDetaches)
{
    CObject* root = makeRoot();
    CObject* parent = add(*root, "test:recorder", "parent");
    add(*parent, "test:recorder", "c1");
    add(*parent, "test:recorder", "c2");
    add(*parent, "test:recorder", "c3");
    // CRecorder's destructor journals "~" and its short name, which shows the order: children from
    // the last added to the first, then the parent.
    parent->release();
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "~c3", "~c2", "~c1", "~parent" }));
    // The released object is also removed from its parent's list of children.
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(root->findChild("parent"), nullptr);
}

TEST_F(ObjectTreeTest, ObjectsInitialisedWithoutASharedRootAreReadOnly)
{
    // Instance roots, and the shared tree itself, are built while the shared root exists.
    CObject* root = makeRoot();
    CObject* shared = add(*getSharedRoot(), "core:object", "s");
    // Running the passes on s while the shared root still exists leaves it writable.
    ASSERT_EQ(runObjectPasses(*shared, nullptr), nullptr);
    for (CObject* object : { root, shared }) {
        EXPECT_FALSE(object->isReadOnly());
        EXPECT_NE(add(*object, "core:object", "later"), nullptr);
    }

    releaseSharedObject();
    CObject* lone = new CObject();
    // lone becomes an instance root built without a shared root. It is not in roots, so it is
    // released by hand at the end.
    lone->initRoot(nullptr);
    CObject* early = add(*lone, "test:recorder", "early");
    // The passes run on the child first and then on the root; afterwards both refuse new children.
    ASSERT_EQ(runObjectPasses(*early, nullptr), nullptr);
    ASSERT_EQ(runObjectPasses(*lone, nullptr), nullptr);
    for (CObject* object : { lone, early }) {
        EXPECT_TRUE(object->isReadOnly());
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(object->addChild(child, "core:object", "late", false)),
                  "Error adding child to read-only object.");
        EXPECT_EQ(child, nullptr);
    }
    // Only early, added before the passes, is a child.
    EXPECT_EQ(lone->getChildCount(), 1);
    lone->release();
}

TEST_F(ObjectTreeTest, AHandlerMayReleaseTheObjectItRunsOn)
{
    CObject* root = makeRoot();
    CObject* doomed = add(*root, "test:releaser", "doomed");
    // Followers of the released object's attribute, told after its handler, if at all.
    for (const char* name : { "f1", "f2" }) {
        CObject* follower = add(*root, "test:recorder", name);
        // Each follower's alpha follows the victim attribute of doomed.
        ASSERT_EQ(follower->setAttrString("alpha", "{*/doomed victim}", true), nullptr);
    }
    handlerJournal().clear();
    // doomed releases itself from inside its own handler, and setAttrString still returns no
    // error.
    EXPECT_EQ(doomed->setAttrString("victim", "doomed", true), nullptr);
    EXPECT_EQ(root->findChild("doomed"), nullptr);
    EXPECT_EQ(handlerJournal(), std::vector<std::string>()) << "nobody hears from a released object";

    // A follower that releases its source stops the source's round of notifications.
    CObject* source = add(*root, "test:recorder", "source");
    for (const char* name : { "r1", "r2" }) {
        CObject* releaser = add(*root, "test:releaser", name);
        ASSERT_EQ(releaser->setAttrString("victim", "{*/source alpha}", true), nullptr);
    }
    handlerJournal().clear();
    // alpha becomes "source", the path the releasers then look up, so the first one told releases
    // source.
    EXPECT_EQ(source->setAttrString("alpha", "source", true), nullptr);
    EXPECT_EQ(root->findChild("source"), nullptr);
    // Releasers journal nothing, so only source's own handler and its destruction appear.
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "source.alpha=source", "~source" }));
}

// Run-time templates: the instance tree holds Templates.xml, the shared root the test
// shared data (a template "plugin" of class test:recorder).
class TemplateTest : public CObjectModelTest {
protected:
    void SetUp() override
    {
        CObjectModelTest::SetUp();
        // The empty shared root from the base SetUp is replaced by one loaded from SharedData.xml
        // before the instance root is made.
        releaseSharedObject();
        ASSERT_EQ(CApplication::initSharedObject("SharedData.xml"), nullptr);
        root = makeRoot("Templates.xml");
        holder = root->findChild("holder");
        ASSERT_NE(holder, nullptr);
    }

    CObject* root = nullptr;
    CObject* holder = nullptr;
};

TEST_F(TemplateTest, NearestTemplateWinsOverSharedOnesAndClassTags)
{
    CObject* fromInstance = nullptr;
    // The instance's own plugin template marks its objects with source = "instance".
    ASSERT_EQ(holder->createChild(fromInstance, "plugin", "p", true), nullptr);
    EXPECT_EQ(narrow(fromInstance->getAttrString("source")), "instance");

    // A root without a data set can reach only the shared plugin template.
    CObject* otherRoot = makeRoot();
    CRecorder* fromShared = nullptr;
    ASSERT_EQ(otherRoot->createChild(fromShared, "plugin", "plugin", true), nullptr);
    EXPECT_EQ(narrow(fromShared->getAttrString("alpha")), "shared");
    EXPECT_NE(fromShared->findChild("param-collector"), nullptr);
    EXPECT_EQ(narrow(fromShared->getTag()), "test:recorder") << "the class of the template's root";
    EXPECT_EQ(fromShared->getState(), CObject::kInitChildsDone);

    CObject* shadowed = nullptr;
    ASSERT_EQ(root->createChild(shadowed, "test:failing", "f", false), nullptr);
    EXPECT_EQ(typeid(*shadowed), typeid(CRecorder)) << "the template shadows the class tag";

    // inner is visible from holder and from objects below it, but not from the root above it.
    EXPECT_TRUE(holder->hasTemplate("inner"));
    EXPECT_TRUE(add(*holder, "core:object", "below")->hasTemplate("inner"));
    EXPECT_FALSE(root->hasTemplate("inner"));
    EXPECT_TRUE(otherRoot->hasTemplate("plugin"));
    EXPECT_FALSE(otherRoot->hasTemplate("test:recorder")) << "class tags are no templates";
}

TEST_F(TemplateTest, CreateChild)
{
    CRecorder* timer = nullptr;
    // The first timer takes the plain name, so the next one becomes timer#1.
    ASSERT_EQ(holder->createChild(timer, "timer", "timer", true), nullptr);
    CAttrMap init;
    init.getOrAdd("alpha").setFromText("given");
    CAttrMap defaults;
    defaults.getOrAdd("beta").setFromText("default");
    defaults.getOrAdd("gamma").setFromText("default");
    handlerJournal().clear();
    // Three sources fill attributes. Initial ones beat the template, and the template beats
    // defaults, which only fill gaps such as gamma.
    ASSERT_EQ(holder->createChild(timer, "timer", "timer", true, &init, &defaults), nullptr);
    EXPECT_EQ(fullNameOf(timer), "holder.timer#1");
    EXPECT_EQ(narrow(timer->getAttrString("alpha")), "given") << "initial attributes override the template";
    EXPECT_EQ(narrow(timer->getAttrString("beta")), "template") << "the template overrides stored attributes";
    EXPECT_EQ(narrow(timer->getAttrString("gamma")), "default");
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "timer#1.alpha=given", "timer#1.gamma=default",
                                                            "timer#1.beta=template" }))
        << "each queued once, most recently queued first";

    CObject* made = nullptr;
    // With true the tag must name a run-time template; a class tag alone is refused and nothing is
    // built.
    EXPECT_EQ(takeMessage(holder->createChild(made, "test:recorder", "r", true)),
              "Run-time template 'test:recorder' does not exist.");
    EXPECT_EQ(made, nullptr);
    // With false the class tag builds its class.
    ASSERT_EQ(holder->createChild(made, "test:recorder", "r", false), nullptr);
    EXPECT_EQ(typeid(*made), typeid(CRecorder));

    const std::int32_t before = holder->getChildCount();
    CSpecial* special = nullptr;
    // The timer template builds a CRecorder, which a CSpecial pointer cannot take.
    EXPECT_EQ(takeMessage(holder->createChild(special, "timer", "s", true)),
              "Object of invalid class created (child tag 'timer', child name 's').");
    EXPECT_EQ(special, nullptr);
    EXPECT_EQ(holder->getChildCount(), before) << "the child of the wrong class is gone again";

    CFailing* broken = nullptr;
    // broken builds a CFailing whose init pass reports "init failed", and the error gathers
    // further entries on its way out.
    CError* error = holder->createChild(broken, "broken", "b", true);
    ASSERT_NE(error, nullptr);
    const CStringArray& lines = error->getLines();
    EXPECT_EQ(narrow(lines[0]), "init failed");
    // The entry after the message carries the child's full name. The last entry, added by code in
    // Core/ObjectLookup.h, carries holder's.
    EXPECT_NE(narrow(lines[1]).find(" // holder.b"), std::string::npos) << "the child's own entries first";
    EXPECT_NE(narrow(lines[lines.count() - 1]).find("Core/ObjectLookup.h"), std::string::npos);
    EXPECT_NE(narrow(lines[lines.count() - 1]).find(" // holder"), std::string::npos);
    destroyError(error);
    ASSERT_NE(broken, nullptr) << "the child stays, in the state the failed pass left";
    EXPECT_EQ(holder->findChild("b"), broken);
    // kInitDone: init ran and failed, so the later passes did not run.
    EXPECT_EQ(broken->getState(), CObject::kInitDone) << "initPost and initChilds never ran";
}

TEST_F(TemplateTest, TypedLookupErrors)
{
    CRecorder* recorder = nullptr;
    ASSERT_EQ(holder->createChild(recorder, "timer", "rec", true), nullptr);
    CSpecial* special = nullptr;
    // special is built from its class tag, with run-time templates off.
    ASSERT_EQ(holder->createChild(special, "test:special", "special", false), nullptr);
    ASSERT_EQ(holder->setAttrString("empty", "", true), nullptr);
    ASSERT_EQ(holder->setAttrString("to-nothing", ".nothing", true), nullptr);
    ASSERT_EQ(holder->setAttrString("to-rec", ".rec", true), nullptr);
    ASSERT_EQ(holder->setAttrString("to-special", ".special", true), nullptr);
    // The paths are relative to holder; inherited is set on the root only.
    ASSERT_EQ(root->setAttrString("inherited", "holder", true), nullptr);

    // out starts non-null each time, so the checks show whether a lookup clears it, sets it or
    // leaves it alone.
    CRecorder* out = recorder;
    // A missing attribute that is not required is no error, and out is cleared.
    EXPECT_EQ(holder->findObjectByAttr(out, "absent", false), nullptr);
    EXPECT_EQ(out, nullptr);
    out = recorder;
    EXPECT_EQ(takeMessage(holder->findObjectByAttr(out, "empty", true)),
              "Object name attribute 'empty' cannot be empty at holder.");
    EXPECT_EQ(out, nullptr);
    out = recorder;
    // A name that points at nothing is an error even when the attribute is not required.
    EXPECT_EQ(takeMessage(holder->findObjectByAttr(out, "to-nothing", false)),
              "Name attribute 'to-nothing' refers to a non-existent object '.nothing' ('holder.nothing') at holder.");
    EXPECT_EQ(out, recorder) << "left as it was";
    EXPECT_EQ(holder->findObjectByAttr(out, "to-special", true), nullptr) << "a derived class is a recorder";
    EXPECT_EQ(out, special);
    CSpecial* narrowOut = special;
    // A CRecorder cannot go into a CSpecial pointer: error, and out is cleared.
    EXPECT_EQ(takeMessage(holder->findObjectByAttr(narrowOut, "to-rec", true)),
              "Name attribute 'to-rec' refers to object '.rec' ('holder.rec') of incompatible type at holder.");
    EXPECT_EQ(narrowOut, nullptr);
    CObject* any = nullptr;
    EXPECT_EQ(takeMessage(holder->findObjectByAttr(any, "inherited", true)),
              "Object name attribute 'inherited' cannot be empty at holder.")
        << "only the owner's own attribute counts";

    CObject* found = holder;
    // Unlike findObjectByAttr, a failed findObjectChecked leaves the pointer as it was.
    EXPECT_EQ(takeMessage(holder->findObjectChecked(found, "")), "Unable to find object '' ('') at holder.");
    EXPECT_EQ(found, holder);
    // The message gives the path as written and, in brackets, the form it resolved to.
    EXPECT_EQ(takeMessage(holder->findObjectChecked(found, "^missing.x")),
              "Unable to find object '^missing.x' ('.missing.x') at holder.");
    CFailing* failing = nullptr;
    // Found, but of the wrong class: the typed pointer is set to null.
    EXPECT_EQ(takeMessage(holder->findObjectChecked(failing, ".rec")),
              "Incompatible type of object '.rec' ('holder.rec') at holder.");
    EXPECT_EQ(failing, nullptr);
    // A "shared::" path reaches the shared tree loaded in SetUp.
    ASSERT_EQ(holder->findObjectChecked(found, "shared::project"), nullptr);
    EXPECT_EQ(narrow(found->getAttrString("plugin-tag")), "plugin");
}

} // namespace
} // namespace zel::test
