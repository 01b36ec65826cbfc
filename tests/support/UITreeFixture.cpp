#include "UITreeFixture.h"

#include "Core/ResourceReader.h"
#include "UI/Windows/UIClock.h"

namespace zel::test {

void CUITreeTest::setUpTree(std::initializer_list<const CCreatorTableRecord*> creators,
                            const CResourceRecord* resources, bool installPlatform)
{
    resetObjectModel();
    CObject::initClassInfo(objectClassInfo());
    for (const CCreatorTableRecord* table : creators)
        ASSERT_EQ(CApplication::registerCreators(table), nullptr);
    if (resources)
        registerResources(resources);
    ASSERT_EQ(CApplication::initSharedObject(""), nullptr);
    if (installPlatform)
        CPlatform::install(&platform);
    overrideUIClock(&clock);
}

void CUITreeTest::TearDown()
{
    releaseRoot();
    resetObjectModel();
    overrideUIClock(nullptr);
    CPlatform::install(nullptr);
}

void CUITreeTest::loadTreeFrom(const char* resourceName)
{
    CError* error = CApplication::initRootObject(root, CString(resourceName));
    ASSERT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
}

void CUITreeTest::releaseRoot()
{
    if (root)
        root->release();
    root = nullptr;
}

} // namespace zel::test
