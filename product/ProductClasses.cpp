#include "ProductClasses.h"

#include "Audio/AudioEnv.h"
#include "Core/Object.h"

namespace zel {

namespace {

// The class tags, spread over the eight tables in turn in ascending text order. Which table
// holds a tag matters only when a tag is registered twice: the rest of that table is then
// skipped. Tags of plain objects share CObject's create function.
constexpr CCreatorTableRecord kEnd { "", nullptr, nullptr };

const CCreatorTableRecord table1[] = {
    { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table2[] = {
    { "ui:param-data", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table3[] = {
    { "ui:state-data", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table4[] = {
    { "ui:textview-p", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table5[] = { kEnd };
const CCreatorTableRecord table6[] = { kEnd };
const CCreatorTableRecord table7[] = { kEnd };
const CCreatorTableRecord table8[] = { kEnd };

} // namespace

const CCreatorTableRecord* const productCreatorTables[kProductCreatorTableCount] = {
    table1, table2, table3, table4, table5, table6, table7, table8,
};

} // namespace zel
