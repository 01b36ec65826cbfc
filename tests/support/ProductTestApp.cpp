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
        EXPECT_EQ(messageOf(startApplication(productCreatorTables, productResources)), "");
        EXPECT_NE(getSharedRoot()->findObjectByPath("audio.modMain.preset-name"), nullptr);
        return true;
    }();
    (void)started;
}

std::string str(const CString& text)
{
    const CString narrow = text.toNarrow();
    return std::string(narrow.text(), narrow.length());
}

std::string messageOf(CError* error)
{
    if (!error)
        return "";
    std::string text = str(error->getLines()[0]);
    destroyError(error);
    return text;
}

} // namespace zel::test
