#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/String.h"

namespace zel {

class CAppData;

// Pairs of parameter names ("audio:param-remap"): whoever looks up orig through the
// collector is served by new. Pairs come from the attributes "orig" and "new" and from
// "content" children holding items "orig = new" separated by ';' (or, in a text without
// ';', by blanks). Names stay as written: the process definition resolves them against its
// process ('/' absolute, each leading '^' one level up) and enters them in the collector's
// rename table while the process lives.
class CAudioParamRemapDef final : public CObject {
public:
    struct CPair {
        CString orig;
        CString newName;
    };

    static CObject* create();
    [[nodiscard]] CError* initChilds() override;

    const CPtrArray<CPair>& getPairs() const noexcept { return pairs; }

private:
    CPtrArray<CPair> pairs;
};

// Declares that the first value of a parameter lives in an app data store under a data name
// ("audio:param-shared-storage"), so that every instance shares it and it outlives the
// instance. Reads "param" (relative to the process definition), "data-name" and
// "storage-type" ("local", "group" or "global").
class CAudioParamSharedStorage final : public CObject {
public:
    static CObject* create();
    [[nodiscard]] CError* init() override;

    const CString& getParamName() const noexcept { return paramName; }
    const CString& getDataName() const noexcept { return dataName; }
    CAppData* getStore() const noexcept { return store; }

private:
    CString paramName;
    CString dataName;
    CAppData* store = nullptr;
};

} // namespace zel
