// The definition objects that processes read: allocation slots, renames and shared storage.

#include "ParamHarness.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamRemapDef.h"
#include "Core/AppData.h"

#include <string>
#include <utility>

using namespace zel;
using namespace zel::test;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class ParamDefinitionObjects : public ::testing::Test {
protected:
    // Each definition is built under a fresh "holder" object in the instance root. Its attributes
    // and an optional "content" child are set before any init step runs.
    template <typename T>
    T* make(const char* tag, const Attrs& attrs, std::string& error, const char* content = nullptr)
    {
        ensureParamClasses();
        CObject* holder = nullptr;
        EXPECT_EQ(messageOf(makeObject(*instance.root, "core:object", "holder", {}, &holder)), "");
        CObject* child = nullptr;
        EXPECT_EQ(messageOf(holder->addChild(child, tag, "def", false)), "");
        for (const auto& [name, value] : attrs)
            EXPECT_EQ(messageOf(child->setAttrString(name, value, false)), "");
        if (content) {
            CObject* text = nullptr;
            EXPECT_EQ(messageOf(child->addChild(text, "content", "content", false)), "");
            EXPECT_EQ(messageOf(text->setAttrString("value", content, false)), "");
        }
        // The three init stages run in order, and the first error skips the later stages. The
        // error's message, or an empty string, is returned through error, even when the cast
        // result is null.
        CError* e = child->init();
        if (!e)
            e = child->initPost();
        if (!e)
            e = child->initChilds();
        error = messageOf(e);
        return dynamic_cast<T*>(child);
    }

    // A null orig or newName leaves that attribute out entirely, while an empty string still sets
    // it. The pairs come back in the order the definition holds them.
    Pairs pairsOf(const char* orig, const char* newName, const char* content, std::string& error)
    {
        Attrs attrs;
        if (orig)
            attrs.push_back({ "orig", orig });
        if (newName)
            attrs.push_back({ "new", newName });
        auto* def = make<CAudioParamRemapDef>("audio:param-remap", attrs, error, content);
        Pairs pairs;
        for (const CAudioParamRemapDef::CPair& pair : def->getPairs())
            pairs.emplace_back(str(pair.orig), str(pair.newName));
        return pairs;
    }

    CParamInstance instance;
};

TEST_F(ParamDefinitionObjects, AllocationSlots)
{
    std::string error;
    auto* slot = make<CAudioParamAllocDef>("audio:param-alloc",
                                           { { "param-name", "group-solo" }, { "index", "1" }, { "use-all-groups", "true" } },
                                           error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(str(slot->getParamName()), "group-solo");
    EXPECT_EQ(slot->getIndex(), 1);
    EXPECT_TRUE(slot->usesAllGroups());
    EXPECT_FALSE(slot->usesAllElements());
    EXPECT_FALSE(slot->isSmoothUpdate());

    // Without "param-name" the definition is refused, whatever its index.
    make<CAudioParamAllocDef>("audio:param-alloc", { { "index", "0" } }, error);
    EXPECT_EQ(error, "Invalid parameter name specified.");
    make<CAudioParamAllocDef>("audio:param-alloc", { { "param-name", "gain" }, { "index", "-1" } }, error);
    EXPECT_EQ(error, "Invalid parameter's 'gain' index '-1' specified.");
    slot = make<CAudioParamAllocDef>("audio:param-alloc", { { "param-name", "gain" } }, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(slot->getIndex(), 0) << "a missing index reads as 0";
}

TEST_F(ParamDefinitionObjects, RemapPairs)
{
    std::string error;
    // The empty "orig" and "new" attributes add no pair, so the only pair comes from the content
    // text.
    EXPECT_EQ(pairsOf("", "", "enable = ^bypass-enable;", error), (Pairs { { "enable", "^bypass-enable" } }));
    EXPECT_EQ(error, "");
    EXPECT_EQ(pairsOf("modMeterOut.rms-time", "/plugin.modMain.meter-rmstime", nullptr, error),
              (Pairs { { "modMeterOut.rms-time", "/plugin.modMain.meter-rmstime" } }));
    // Whitespace separates pairs, and "a==b" still reads as the pair a, b.
    EXPECT_EQ(pairsOf(nullptr, nullptr, "a=b c=d", error), (Pairs { { "a", "b" }, { "c", "d" } }));
    EXPECT_EQ(pairsOf(nullptr, nullptr, "a==b", error), (Pairs { { "a", "b" } }));

    pairsOf(nullptr, nullptr, "a = b", error);
    EXPECT_EQ(error, "Invalid remapping string 'a = b' defined.");
    // Pairs read before the bad entry are kept, even though the whole string is reported as
    // invalid.
    EXPECT_EQ(pairsOf(nullptr, nullptr, "x=y;a=b=c", error), (Pairs { { "x", "y" } }));
    EXPECT_EQ(error, "Invalid remapping string 'x=y;a=b=c' defined.");
    // Empty attributes with no content, or an "orig" without a "new", leave no pair at all.
    pairsOf("", "", nullptr, error);
    EXPECT_EQ(error, "No remappings defined.");
    pairsOf("orig-only", nullptr, nullptr, error);
    EXPECT_EQ(error, "No remappings defined.");
}

TEST_F(ParamDefinitionObjects, SharedStorage)
{
    std::string error;
    auto* storage = make<CAudioParamSharedStorage>(
        "audio:param-shared-storage",
        { { "param", "palette" }, { "data-name", "uicolor-palette" }, { "storage-type", "local" } }, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(str(storage->getParamName()), "palette");
    EXPECT_EQ(str(storage->getDataName()), "uicolor-palette");
    // "storage-type" selects one of the two application data stores, compared by address.
    EXPECT_EQ(storage->getStore(), &appDataLocal);
    storage = make<CAudioParamSharedStorage>("audio:param-shared-storage",
                                             { { "param", "p" }, { "data-name", "d" }, { "storage-type", "global" } },
                                             error);
    EXPECT_EQ(storage->getStore(), &appDataGlobal);

    // The storage type is matched case-sensitively, so "Local" is refused. A missing type is
    // reported as the empty string.
    const struct {
        Attrs attrs;
        const char* message;
    } failures[] = {
        { { { "data-name", "d" }, { "storage-type", "local" } }, "Invalid parameter name specified." },
        { { { "param", "p" }, { "storage-type", "local" } }, "Invalid shared data name specified." },
        { { { "param", "p" }, { "data-name", "d" }, { "storage-type", "Local" } },
          "Invalid storage type \"Local\" specified." },
        { { { "param", "p" }, { "data-name", "d" } }, "Invalid storage type \"\" specified." },
    };
    for (const auto& f : failures) {
        make<CAudioParamSharedStorage>("audio:param-shared-storage", f.attrs, error);
        EXPECT_EQ(error, f.message);
    }
}

} // namespace
