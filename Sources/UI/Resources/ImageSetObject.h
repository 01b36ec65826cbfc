#pragma once

#include "Core/Object.h"
#include "Other/ImageSet.h"

namespace zel {

// An image set in the object tree (class tag "imageset"): the shared data holds one per
// embedded set, named after it, its attribute "file" naming the resource. Views name a set
// by the object's path ("shared::is.button") and read the set it holds.
class CImageSetObject : public CObject {
public:
    ~CImageSetObject() override;

    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    // Handler of "file": loads the set from the embedded resource (else the file) of that
    // name; an empty name, or a read-only object, does nothing. A failed load keeps the set
    // held before. A replaced set lives on with the object: views and prepared drawings
    // still point into it.
    [[nodiscard]] virtual CError* attrFile(CAttrValue& value);

    // The image of a range of the set held by the object at `path` (from the shared root):
    // its first image. With useFallback a range or image that is missing gives image 0.
    static CImage* findImage(const CString& path, const CString& rangeName, bool useFallback);

    const CImageSet* getImageSet() const noexcept { return imageSet; }

private:
    CImageSet* imageSet = nullptr;
    CPtrArray<CImageSet> replacedSets;
};

} // namespace zel
