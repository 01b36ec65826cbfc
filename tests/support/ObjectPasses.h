#pragma once

// Running the passes of a test-built object as the data-set loader does.

#include "Core/Object.h"

namespace zel::test {

// Unless `error` is set already: init, initPost, then `children` (which builds the object's
// children, when given), then initChilds. A failed object is released and the error
// returned.
template <typename Children>
CError* runObjectPasses(CObject& object, CError* error, Children&& children)
{
    if (!error)
        error = object.init();
    if (!error)
        error = object.initPost();
    if (!error)
        error = children();
    if (!error)
        error = object.initChilds();
    if (error)
        object.release();
    return error;
}

inline CError* runObjectPasses(CObject& object, CError* error)
{
    return runObjectPasses(object, error, [] { return static_cast<CError*>(nullptr); });
}

} // namespace zel::test
