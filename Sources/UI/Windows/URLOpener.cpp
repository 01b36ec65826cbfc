#include "UI/Windows/URLOpener.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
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
    // else needs escaping.
    if (CPlatform::get().openURL(url))
        return true;
    const CByteBuffer line = (CString("The web page ") + url + " could not be opened.").toUtf8();
    logObjectProblem(reinterpret_cast<const char*>(line.getData()), getFullName());
    return false;
}

} // namespace zel
