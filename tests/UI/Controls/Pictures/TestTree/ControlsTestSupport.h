#pragma once

// What the tests of the decorative views share: the view tree fixture on the window tree of
// ControlsTest.xml, with an empty shared tree.

#include "support/ObjectPasses.h"
#include "support/ViewTreeFixture.h"

namespace zeltest {
extern const zel::CResourceRecord controlsTestResources[];
}

namespace zel::test {

class ControlsTest : public CViewTreeTest {
protected:
    ControlsTest() : CViewTreeTest(zeltest::controlsTestResources, "ControlsTest.xml", "") {}
};

} // namespace zel::test
