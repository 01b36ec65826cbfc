#pragma once

// The set-up the editor's tree tests share: fresh object registries with the test's classes
// and resources, an empty shared root, a clock that moves only when the test says (the UI
// clock too), a run loop on it, the headless platform and a console that keeps the log.
// TearDown releases the instance root and undoes all of it.

#include "Core/ObjectTestSupport.h"
#include "support/LogCapture.h"

#include "Core/ResourceTable.h"
#include "Core/RunLoop.h"
#include "Platform/HeadlessPlatform.h"

#include <initializer_list>

namespace zel::test {

class CUITreeTest : public ::testing::Test {
protected:
    // Call it from SetUp through ASSERT_NO_FATAL_FAILURE. Some tests run without a platform.
    void setUpTree(std::initializer_list<const CCreatorTableRecord*> creators, const CResourceRecord* resources,
                   bool installPlatform = true);
    void TearDown() override;

    // Loads the instance root from the resource; a failure shows the joined error text.
    void loadTreeFrom(const char* resourceName);
    void releaseRoot();

    CHeadlessPlatform platform;
    CManualClock clock;
    CRunLoop loop { &clock };
    CLogCapture log;
    CObject* root = nullptr;
};

} // namespace zel::test
