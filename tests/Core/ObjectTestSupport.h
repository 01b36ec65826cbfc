#pragma once

// What the object model's tests share: a fixture that gives each test fresh registries and
// a shared root, a few test classes with attribute handlers that keep a journal, and a
// text dump of a tree.

#include "Core/Application.h"
#include "Core/Object.h"
#include "Core/ResourceReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord objectModelResources[];
}

namespace zel::test {

// Every attribute handler of the test classes appends "<short name>.<attribute>=<text>".
inline std::vector<std::string>& handlerJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

inline std::string narrow(const CString& s) { return std::string(s.toNarrow().text(), s.length()); }

// "test:recorder": journals its attributes alpha, beta and gamma, and its end ("~name").
class CRecorder : public CObject {
public:
    ~CRecorder() override { handlerJournal().push_back(std::string("~").append(narrow(getShortName()))); }
    static CObject* create() { return new CRecorder(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        ZEL_ATTR_HANDLER(info, "alpha", CRecorder, attrAlpha);
        ZEL_ATTR_HANDLER(info, "beta", CRecorder, attrBeta);
        ZEL_ATTR_HANDLER(info, "gamma", CRecorder, attrGamma);
    }

    CError* attrAlpha(CAttrValue& value) { return note("alpha", value); }
    CError* attrBeta(CAttrValue& value) { return note("beta", value); }
    CError* attrGamma(CAttrValue& value) { return note("gamma", value); }

private:
    CError* note(const char* attribute, const CAttrValue& value)
    {
        handlerJournal().push_back(narrow(getShortName()) + "." + attribute + "=" + narrow(value.getString()));
        return nullptr;
    }
};

// "test:special", a recorder with a further class; "test:failing": its handler of "boom"
// and its event "explode" fail, so does its init pass when "fail-init" is set, and so does
// adding a child when "refuse-children" is.
class CSpecial : public CRecorder {
public:
    static CObject* create() { return new CSpecial(); }
};

class CFailing : public CObject {
public:
    static CObject* create() { return new CFailing(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        ZEL_ATTR_HANDLER(info, "boom", CFailing, attrBoom);
        ZEL_EVENT_HANDLER(info, "explode", CFailing, onExplode);
    }

    CError* init() override
    {
        if (CError* error = CObject::init())
            return error;
        if (getAttrBool("fail-init"))
            return addError(nullptr, ZEL_HERE, getFullName(), "init failed");
        return nullptr;
    }
    CError* onChildAdded(CObject*) override
    {
        if (getAttrBool("refuse-children"))
            return addError(nullptr, ZEL_HERE, getFullName(), "child refused");
        return nullptr;
    }
    CError* attrBoom(CAttrValue&) { return addError(nullptr, ZEL_HERE, getFullName(), "boom failed"); }
    CError* onExplode() { return addError(nullptr, ZEL_HERE, getFullName(), "explode failed"); }
};

// "test:releaser": its handler of "victim" releases the object at the path given (which may
// be itself), as a handler that closes a window does.
class CReleaser : public CObject {
public:
    static CObject* create() { return new CReleaser(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        ZEL_ATTR_HANDLER(info, "victim", CReleaser, attrVictim);
    }

    CError* attrVictim(CAttrValue& value)
    {
        if (CObject* victim = findObjectByPath(value.getString()))
            victim->release();
        return nullptr;
    }
};

inline const CCreatorTableRecord testCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "test:recorder", CRecorder::create, CRecorder::initClassInfo },
    { "test:special", CSpecial::create, CRecorder::initClassInfo },
    { "test:failing", CFailing::create, CFailing::initClassInfo },
    { "test:releaser", CReleaser::create, CReleaser::initClassInfo },
    { "", nullptr, nullptr },
};

// Adds a child by tag, without run-time templates and without running its passes.
inline CObject* add(CObject& parent, const char* tag, const char* name)
{
    CObject* child = nullptr;
    EXPECT_EQ(parent.addChild(child, tag, name, false), nullptr);
    return child;
}

// Back to the object model of a freshly loaded library: no shared root, empty registries.
inline void resetObjectModel()
{
    releaseSharedObject();
    releaseCreatorRegistry();
    createCreatorRegistry();
    releaseClassInfoList();
    createClassInfoList();
    releaseRootContextRegistry();
    createRootContextRegistry();
}

// Fresh registries, CObject's own class information, the test creators and an empty shared
// root for every test, as the library's start-up would build them.
class CObjectModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetObjectModel();
        CObject::initClassInfo(objectClassInfo());
        ASSERT_EQ(CApplication::registerCreators(testCreators), nullptr);
        registerResources(zeltest::objectModelResources);
        ASSERT_EQ(CApplication::initSharedObject(""), nullptr);
        handlerJournal().clear();
    }
    void TearDown() override
    {
        for (CObject* root : roots)
            if (root)
                root->release();
        roots.clear();
        resetObjectModel();
    }

    // A new instance root; released at the end of the test.
    CObject* makeRoot(const char* dataSet = "")
    {
        CObject* root = nullptr;
        CError* error = CApplication::initRootObject(root, dataSet);
        EXPECT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
        roots.push_back(root);
        return root;
    }
    std::vector<CObject*> roots;
};

// The first entry of an error (its message) and the error destroyed; "" for null.
inline std::string takeMessage(CError* error)
{
    if (!error)
        return "";
    std::string message = narrow(error->getLines()[0]);
    destroyError(error);
    return message;
}

inline const char* typeName(AttributeType type)
{
    static const char* const names[] = { "bool", "double", "int", "string", "pointer", "none" };
    return names[int(type)];
}

// One line per object, depth first: full name (or "(root)"), tag, id and state; then one
// line per attribute in name order with its type and text ("full-name" left out).
inline void dumpTree(const CObject& object, std::string& out, int depth = 0)
{
    const std::string indent(std::size_t(depth) * 2, ' ');
    out.append(indent).append(object.getFullName().isEmpty() ? "(root)" : narrow(object.getFullName()));
    out.append(" <").append(narrow(object.getTag())).append("> id ");
    out.append(std::to_string(std::int32_t(object.getId()))).append(" state ");
    out.append(std::to_string(object.getState())).append("\n");
    for (const auto& attr : object.getAttrs()) {
        if (attr.key == "full-name")
            continue;
        const AttributeType type = attr.value.getType();
        out.append(indent).append("  ").append(narrow(attr.key)).append(" = ").append(typeName(type));
        if (type == AttributeType::String)
            out.append(" \"").append(narrow(attr.value.getString())).append("\"");
        else if (type != AttributeType::None && type != AttributeType::Pointer)
            out.append(" ").append(narrow(attr.value.getString()));
        out.append("\n");
    }
    for (std::int32_t i = 0; i < object.getChildCount(); ++i)
        dumpTree(*object.getChild(i), out, depth + 1);
}

inline std::string dumpTree(const CObject& object)
{
    std::string out;
    dumpTree(object, out);
    return out;
}

} // namespace zel::test
