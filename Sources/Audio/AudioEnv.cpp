#include "Audio/AudioEnv.h"

namespace zel {

CObject* CAudioEnv::create()
{
    return new CAudioEnv();
}

} // namespace zel
