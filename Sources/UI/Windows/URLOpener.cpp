#include "UI/Windows/URLOpener.h"

#include "Platform/Platform.h"

namespace zel {

void CURLOpener::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "open-url", CURLOpener, onOpenUrl);
}

CError* CURLOpener::onOpenUrl()
{
    open();
    return nullptr;
}

bool CURLOpener::open()
{
    CString url = getAttrString("url");
    url.replaceAll(" ", "%20");
    if (url.isEmpty())
        return false;
    // The address goes to the platform as one argument, never through a shell: nothing
    // else needs escaping. A platform that cannot open it says why.
    return CPlatform::get().openURL(url);
}

} // namespace zel
