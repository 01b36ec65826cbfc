#include "DataCompiler.h"
#include "DataRules.h"
#include "SourceError.h"

#include <gtest/gtest.h>

#include <string>

namespace zeltools {
namespace {

// Compiles with the product's rules; the message of a refusal, or "" when accepted.
std::string refusal(const std::string& body)
{
    try {
        compileDataSet("<zel:data>\n" + body + "</zel:data>", "SharedData.xml", productDataRules());
        return {};
    } catch (const CSourceError& error) {
        return std::to_string(error.line()) + ": " + error.message();
    }
}

TEST(ProductDataRules, EveryProcessDefinitionNamesItsBypassState)
{
    // Containers, junctions, the output and every module tag; links may omit it.
    for (const char* tag : { "audio:process-def", "audio:modNode", "audio:modOutput", "audio:modGain",
                             "audio:modBypass", "audio:modMeter", "audio:modPlinkar", "audio:modPlinkarMeter" }) {
        SCOPED_TRACE(tag);
        const std::string open = std::string("<") + tag + " zel:name=\"p\"";
        EXPECT_EQ(refusal(open + " bypass-state-id=\"-1\"/>\n"), "");
        EXPECT_EQ(refusal(open + "/>\n"),
                  std::string("2: process definition 'p' (") + tag + ") has no \"bypass-state-id\"");
    }
    EXPECT_EQ(refusal("<audio:process-link zel:name=\"l\" src=\"*\" dst=\"a\"/>\n"), "");
    // Nested definitions are held to it as well, with the line of the one at fault.
    EXPECT_EQ(refusal("<audio:process-def zel:name=\"main\" bypass-state-id=\"-1\">\n"
                      "<audio:process-def zel:name=\"stack\" is-stacked=\"true\">\n"
                      "</audio:process-def></audio:process-def>\n"),
              "3: process definition 'stack' (audio:process-def) has no \"bypass-state-id\"");
}

} // namespace
} // namespace zeltools
