#include "support/ProductTestApp.h"

#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Core/Object.h"
#include "Core/String.h"
#include "ProductClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zel::test {

void ensureProduct()
{
    static const bool started = [] {
        char pattern[] = "/tmp/zel-product-tests-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        static const std::filesystem::path folder = pattern;
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("HOME", (folder / "home").c_str(), 1);
        // The stores' writer may still be replacing a file meanwhile: what it leaves is left.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });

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
