#pragma once

// What a class tag's handler tables promise, read from the tables themselves: a tag answers
// every attribute and every event of the class it builds on, an event with or without its
// parameters as there, so that what a description or a command asks of the base reaches the
// tag's objects too.

#include "Core/ClassInfo.h"
#include "Core/Object.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

namespace zel::test {

// Fails for each handler of `base` that the table of `tag` lacks.
inline void expectAnswersWhatItsBaseAnswers(const char* tag, const ClassInfo& base)
{
    SCOPED_TRACE(tag);
    const CCreatorRecord* creator = CObject::findCreator(CString(tag));
    ASSERT_TRUE(creator && creator->info) << "no such tag";
    const ClassInfo& own = *creator->info;
    for (const auto& entry : base.attrHandlers)
        EXPECT_NE(own.attrHandlers.find(entry.key), nullptr) << "the attribute " << str(entry.key);
    for (const auto& entry : base.eventHandlers) {
        const auto* found = own.eventHandlers.find(entry.key);
        ASSERT_NE(found, nullptr) << "the event " << str(entry.key);
        EXPECT_EQ(found->value.takesParams, entry.value.takesParams) << "the event " << str(entry.key);
    }
}

} // namespace zel::test
