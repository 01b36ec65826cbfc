/*
 * Builds the object tree shared by the audio parameter tests once per process, and provides
 * helpers to add objects to it the way a data set would, to define parameters and fetch
 * converters, and to turn hexadecimal text into bytes. sharedTestRoot builds the tree lazily, so a
 * helper that needs the tree always goes through it. Definitions live under "audio.defs" with
 * names from a counter, so tests never collide. Failures in setup are reported as test failures
 * rather than thrown.
 */
#include "ParamTestSupport.h"

#include "Audio/AudioParamDef.h"
#include "Audio/Converters/AudioParamCreators.h"
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "support/ObjectPasses.h"

#include <cctype>
#include <string>

namespace zel::test {

namespace {

// Set only at the end of buildTree, so a later call of sharedTestRoot does not build the tree
// again.
CObject* testRoot = nullptr;

// Looks the name up relative to the parent. When it is missing, a test failure is recorded and the
// parent is returned, so callers never dereference null.
CObject& childOf(CObject& parent, const char* name)
{
    CObject* child = parent.findObjectByPath(CString(".") + name);
    if (!child) {
        ADD_FAILURE() << "missing " << name;
        return parent;
    }
    return *child;
}

void buildTree()
{
    // Class info, the audio creators and the shared root must be set up, in that order, before any
    // object can be made from a tag.
    CObject::initClassInfo(objectClassInfo());
    if (CError* error = CApplication::registerCreators(audioParamCreators))
        ADD_FAILURE() << messageOf(error);
    if (CError* error = CApplication::initSharedObject(""))
        ADD_FAILURE() << messageOf(error);
    CObject& root = *getSharedRoot();

    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    CObject* testcvt = nullptr;
    const auto check = [](CError* error) {
        if (error)
            ADD_FAILURE() << messageOf(error);
    };
    check(makeObject(root, "core:object", "audio", {}, &audio));
    check(makeObject(*audio, "core:object", "paramcvt", {}, &paramcvt));
    // Attributes given as "false" or empty are skipped by makeObject, so those entries leave the
    // attribute at its class default.
    check(makeObject(*paramcvt, "audio:cvt-gain", "gain",
                     { { "is-discrete", "false" }, { "scale-power", "1.0" }, { "scale-threshold", "-1.0" },
                       { "decimals", "1" }, { "label", "dB" } }));
    check(makeObject(*paramcvt, "audio:cvt-text", "text", { { "label", "" }, { "is-discrete", "true" } }));
    check(makeObject(*paramcvt, "audio:cvt-real", "real",
                     { { "label", "" }, { "is-discrete", "false" }, { "decimals", "2" } }));
    check(makeObject(*paramcvt, "audio:cvt-percent", "percent", { { "is-discrete", "false" }, { "label", "%" } }));
    check(makeObject(*paramcvt, "audio:cvt-time", "time",
                     { { "is-discrete", "false" }, { "is-log", "false" }, { "scale", "0.001" }, { "is-exact", "false" },
                       { "is-precise", "false" }, { "label", "ms" } }));
    check(makeObject(*paramcvt, "audio:cvt-enum", "enum",
                     { { "label", "" }, { "is-boolean", "" }, { "is-discrete", "true" }, { "state-names", "" } }));
    check(makeObject(*paramcvt, "audio:cvt-enum", "enum-enable",
                     { { "label", "" }, { "is-discrete", "true" }, { "is-boolean", "true" }, { "state-names", "Off;On" } }));

    check(makeObject(*audio, "core:object", "testcvt", {}, &testcvt));
    check(makeObject(*testcvt, "audio:cvt-freq", "freq", { { "label", "Hz" } }));
    check(makeObject(*testcvt, "audio:cvt-gain", "gain-split", { { "scale-threshold", "0.5" }, { "decimals", "1" } }));
    check(makeObject(*testcvt, "audio:cvt-gain", "gain-power2", { { "scale-power", "2" }, { "decimals", "0" } }));
    check(makeObject(*testcvt, "audio:cvt-time", "time-precise", { { "scale", "0.001" }, { "is-precise", "true" } }));
    check(makeObject(*testcvt, "audio:cvt-time", "time-exact", { { "scale", "0.001" }, { "is-exact", "true" } }));
    check(makeObject(*testcvt, "audio:cvt-time", "time-log", { { "scale", "1" }, { "is-log", "true" } }));
    check(makeObject(*testcvt, "audio:cvt-enum", "enum-abc", { { "state-names", "A;B;C" } }));
    check(makeObject(*testcvt, "audio:cvt-enum", "enum-named", { { "state-names", "Volume|Vol;Frequency" } }));
    check(makeObject(*audio, "core:object", "defs", {}));
    // The test root is "audio", so paths handed to childOf and converterAt are relative to it.
    testRoot = audio;
}

} // namespace

CObject& sharedTestRoot()
{
    if (!testRoot)
        buildTree();
    return *testRoot;
}

// The child is added first and attributes are set one by one, each as text. On a failed attribute
// the child is released; made is written only when every step succeeds.
CError* makeObject(CObject& parent, const char* tag, const char* name, const Attrs& attrs, CObject** made)
{
    CObject* child = nullptr;
    if (CError* error = parent.addChild(child, tag, name, false))
        return error;
    for (const auto& [attr, value] : attrs) {
        const CString text(value);
        // Empty or "false" values are not stored at all, matching how the data-set loader treats
        // them.
        if (text.isEmpty() || text == "false")
            continue;
        if (CError* error = child->setAttrString(attr, text, false)) {
            child->release();
            return error;
        }
    }
    if (CError* error = runObjectPasses(*child, nullptr))
        return error;
    if (made)
        *made = child;
    return nullptr;
}

namespace {

CError* makeDefinition(const Attrs& attrs, CObject*& made)
{
    // The counter makes every definition name unique within the process: p1, p2 and so on.
    static int counter = 0;
    std::string name = "p";
    name += std::to_string(++counter);
    return makeObject(childOf(sharedTestRoot(), "defs"), "audio:param", name.c_str(), attrs, &made);
}

} // namespace

const CAudioParamInfo* defineParam(const Attrs& attrs)
{
    CObject* made = nullptr;
    if (CError* error = makeDefinition(attrs, made)) {
        ADD_FAILURE() << "definition failed: " << messageOf(error);
        return nullptr;
    }
    // The cast to a reference throws std::bad_cast if the made object is not a CAudioParamDef.
    return &dynamic_cast<CAudioParamDef&>(*made).getInfo();
}

std::string defineError(const Attrs& attrs)
{
    CObject* made = nullptr;
    CError* error = makeDefinition(attrs, made);
    // A definition that unexpectedly succeeds is itself a test failure.
    if (!error)
        ADD_FAILURE() << "definition succeeded";
    return messageOf(error);
}

const CAudioParamConverter& converterAt(const char* path)
{
    CObject& object = childOf(sharedTestRoot(), path);
    return dynamic_cast<const CAudioParamConverter&>(object);
}

Bytes hexBytes(const char* hex)
{
    Bytes bytes;
    std::string digits;
    // Every character that is not a hexadecimal digit is dropped, so blanks and other separators
    // may appear anywhere.
    for (const char* p = hex; *p; ++p) {
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    }
    // Digits are taken in pairs, so an odd digit left at the end is ignored.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace zel::test
