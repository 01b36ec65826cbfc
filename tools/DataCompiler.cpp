/*
 * Parses a description, holds it to the given rules and writes its data set; a CSourceError from
 * any step ends compilation.
 */
#include "DataCompiler.h"

#include "DataSetWriter.h"

namespace zeltools {

std::vector<std::uint8_t> compileDataSet(std::string_view source, const std::string& fileName,
                                         std::span<const CDataRule> rules)
{
    const CDataNode root = parseDescription(source, fileName);
    checkDataRules(root, rules, fileName);
    return writeDataSet(root, fileName);
}

} // namespace zeltools
