#pragma once

#include "DataDescription.h"

#include <span>
#include <string>
#include <string_view>

namespace zeltools {

// A rule that a description keeps beyond what the compiled form needs: something the
// loader would read without complaint but the classes built from it would get wrong,
// such as a required attribute that is missing.
struct CDataRule {
    std::string_view tag;                          // the objects it applies to; empty: every object
    std::string (*check)(const CDataNode& object); // what is wrong, or empty when nothing is
};

// Applies the rules to every object of the tree, template roots and their objects
// included; the first broken rule throws CSourceError with the object's line.
void checkDataRules(const CDataNode& object, std::span<const CDataRule> rules, const std::string& fileName);

// The rules the product's descriptions are held to.
std::span<const CDataRule> productDataRules();

} // namespace zeltools
