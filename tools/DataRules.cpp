#include "DataRules.h"

#include "SourceError.h"

namespace zeltools {

void checkDataRules(const CDataNode& object, std::span<const CDataRule> rules, const std::string& fileName)
{
    for (const CDataRule& rule : rules) {
        if (!rule.tag.empty() && rule.tag != object.tag)
            continue;
        const std::string fault = rule.check(object);
        if (!fault.empty())
            throw CSourceError(fileName, object.line, fault);
    }
    for (const CDataNode& child : object.children)
        checkDataRules(child, rules, fileName);
}

namespace {

// A process definition without "bypass-state-id" reads bypass state 0, which in the product
// holds whenever the output meter is not watched: the process would silently leave the
// graph. Every process definition must name its state (-1 for none).
std::string requireBypassStateId(const CDataNode& object)
{
    for (const CDataAttribute& attribute : object.attributes) {
        if (attribute.name == "bypass-state-id")
            return {};
    }
    return "process definition '" + object.name + "' (" + object.tag + ") has no \"bypass-state-id\"";
}

} // namespace

std::span<const CDataRule> productDataRules()
{
    // Each class that requires attributes of its description adds its rule here.
    static const CDataRule rules[] = {
        { "audio:process-def", requireBypassStateId },
        { "audio:modNode", requireBypassStateId },
        { "audio:modOutput", requireBypassStateId },
        { "audio:modGain", requireBypassStateId },
        { "audio:modBypass", requireBypassStateId },
        { "audio:modMeter", requireBypassStateId },
        { "audio:modPlinkar", requireBypassStateId },
        { "audio:modPlinkarMeter", requireBypassStateId },
    };
    return rules;
}

} // namespace zeltools
