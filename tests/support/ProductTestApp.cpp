#include "support/ProductTestApp.h"

#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Core/Object.h"
#include "Core/String.h"
#include "ProductClasses.h"

#include <gtest/gtest.h>

namespace zel::test {

void ensureProduct()
{
    // The program's home is its own (support/PrivateHome.cpp).
    static const bool started = [] {
        setAppDataTitles(productDataTitles);
        EXPECT_EQ(messageOf(startApplication(productCreatorTables, productResources)), "");
        EXPECT_NE(getSharedRoot()->findObjectByPath("audio.modMain.preset-name"), nullptr);
        return true;
    }();
    (void)started;
}

} // namespace zel::test
