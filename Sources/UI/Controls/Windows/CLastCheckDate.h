#pragma once

#include "Core/Target.h"
#include "UI/Text/CTextView.h"

#include <ctime>

namespace zel {

class CURLOpener;

// "ui:last-check-date": a label whose "title" is a template in which every "%date%" shows
// the date of the last update check ("Dec 3, 2026", kept as "last-check-date" in the
// product's app data); empty before the first check. "check" opens the update address through
// the child "url-opener" and stores today's date; when no browser starts, nothing was checked:
// the stored date stays and the view shows "no-browser-title" instead.
class CLastCheckDate : public CTextView {
public:
    using Clock = std::time_t (*)();

    static CObject* create() { return new CLastCheckDate(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] virtual CError* onCheck();

    [[nodiscard]] CError* updateDateText();

    // Where "today" comes from; null restores the system clock. For tests.
    static void setClock(Clock clock) noexcept;
    // The stored form of the local date at `time`; empty when the C library's text of it is
    // not of the usual five parts.
    static CString formatDate(std::time_t time);

private:
    CString dateText;
    CString titleTemplate;
    CTarget<CURLOpener*> urlOpener;
};

} // namespace zel
