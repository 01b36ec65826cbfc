// The product's creator tables against the product's data: every tag is registered, once,
// and every object that the shared data and a plug-in instance are made of has its class.

#include "Audio/Registry/RegistryTestSupport.h"
#include "support/LogCapture.h"

#include "ProductClasses.h"

#include <map>
#include <set>

namespace zel::test {

namespace {

// The tags of objects below object that were made without a class: the creator registry
// has none for their tag. Template-defining objects hold bodies, not instances, and
// "content" objects (pieces of text) are plain by design.
void collectClassless(const CObject& object, std::set<std::string>& out)
{
    for (std::int32_t i = 0; i < object.getChildCount(); ++i) {
        const CObject& child = *object.getChild(i);
        if (child.getTemplateBody())
            continue;
        if (child.getTag() != "content" && !CObject::findCreator(child.getTag()))
            out.insert(str(child.getTag()));
        collectClassless(child, out);
    }
}

} // namespace

TEST(ProductClassesTest, EveryTagIsRegisteredFromExactlyOneTable)
{
    ensureProduct();
    std::map<std::string, int> tableOf;
    for (int t = 0; t < kProductCreatorTableCount; ++t) {
        for (const CCreatorTableRecord* record = productCreatorTables[t]; record->create; ++record) {
            const auto [entry, added] = tableOf.emplace(record->tag, t);
            EXPECT_TRUE(added) << record->tag << " is in tables " << entry->second << " and " << t;
            // A duplicate earlier in a table would have left this record unregistered.
            const CCreatorRecord* registered = CObject::findCreator(record->tag);
            ASSERT_NE(registered, nullptr) << record->tag;
            EXPECT_EQ(registered->create, record->create) << record->tag;
        }
    }
}

TEST(ProductClassesTest, TheSharedDataAndAnInstanceAreMadeOfRegisteredClassesOnly)
{
    ensureProduct();
    std::set<std::string> classless;
    collectClassless(*getSharedRoot(), classless);

    CLogCapture log;
    {
        CProductInstance instance;
        collectClassless(*instance.root, classless);
    }
    EXPECT_EQ(classless, std::set<std::string>());
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("is of an unknown kind"), std::string::npos) << line;
}

} // namespace zel::test
