/*
 * Lists the creators for the "font" and "imageset" class tags; an entry with an empty tag and null
 * functions ends the table.
 */
#include "UI/Resources/ResourceCreators.h"

#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"

namespace zel {

const CCreatorTableRecord graphicsResourceCreators[] = {
    { "font", CFontObject::create, CObject::initClassInfo },
    { "imageset", CImageSetObject::create, CImageSetObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
