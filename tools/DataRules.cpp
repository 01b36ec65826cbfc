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

std::span<const CDataRule> productDataRules()
{
    // Each class that requires attributes of its description adds its rule here.
    return {};
}

} // namespace zeltools
