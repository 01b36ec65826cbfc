#pragma once

#include "Core/Object.h"

namespace zel {

// The object of tag "ui:url-opener": opens the web page of its "url" attribute (references
// resolved by the object model) in the user's browser when "open-url" runs on it.
class CURLOpener : public CObject {
public:
    static CObject* create() { return new CURLOpener(); }
    static void initClassInfo(ClassInfo& info);

    // Blanks become "%20"; an empty address opens nothing; a failure is logged (by the
    // platform, which knows why), not returned.
    [[nodiscard]] virtual CError* onOpenUrl();
    // The same, answering whether a browser was started with the page.
    bool open();
};

} // namespace zel
