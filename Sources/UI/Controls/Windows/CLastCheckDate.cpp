/*
 * Shows when the update page was last opened, inside a label's title template. initChilds reads
 * the stored date from the local app data and fills the template. onCheck opens the page through
 * the child opener and, only when that succeeds, stores a new date. It builds that date with
 * formatDate from the file-wide clock, which every instance shares and tests can replace.
 * updateDateText is the one place that writes the title from the template and the date.
 */
#include "UI/Controls/Windows/CLastCheckDate.h"

#include "Core/AppData.h"
#include "Core/Log.h"
#include "Core/StringArray.h"
#include "UI/Windows/URLOpener.h"

namespace zel {

namespace {

const CString kDateName("last-check-date");
const CString kDatePlaceholder("%date%");

std::time_t systemTime() { return std::time(nullptr); }

CLastCheckDate::Clock currentClock = systemTime;

} // namespace

void CLastCheckDate::initClassInfo(ClassInfo& info)
{
    CTextView::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "check", CLastCheckDate, onCheck);
}

// A null clock falls back to the system time, so onCheck can always call currentClock without a
// check.
void CLastCheckDate::setClock(Clock clock) noexcept { currentClock = clock ? clock : systemTime; }

CString CLastCheckDate::formatDate(std::time_t time)
{
    char buffer[64] = {};
    if (!ctime_r(&time, buffer))
        return CString();
    // "Thu Dec  3 10:00:00 2026\n": month, day and year are the parts 2, 3 and 5.
    CStringArray parts;
    CString(buffer).split(parts, ' ', true, true);
    // Any other number of parts means the C library wrote an unexpected layout, and the caller
    // then keeps its old date.
    if (parts.count() != 5)
        return CString();
    CString date = CString::concat(parts[1], " ");
    // Converting the day to a number and back drops any padding the C library put in front of it.
    date.append(CString::fromInt(parts[2].toInt()));
    date.append(CString(", "));
    // trim removes the newline that ctime_r ends its text with.
    date.append(parts[4].trim());
    return date;
}

CError* CLastCheckDate::initChilds()
{
    if (CError* error = CTextView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    urlOpener.init(this, CString(".url-opener"), emptyString, nullptr, emptyString);
    urlOpener.setRequired(true);
    titleTemplate = getAttrString("title");
    // Stays empty until the first successful check, and updateDateText then leaves the title
    // empty.
    dateText = readAppDataString(appDataLocal, kDateName, CString());
    if (CError* error = updateDateText())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLastCheckDate::updateDateText()
{
    CString text;
    // With no date the whole title is blank, placeholders and all, rather than showing the raw
    // template.
    if (!dateText.isEmpty()) {
        text = titleTemplate;
        // Searching on after the inserted date never finds a placeholder inside it.
        for (std::int32_t at = text.find(kDatePlaceholder); at >= 0;
             at = text.find(kDatePlaceholder, at + std::int32_t(dateText.length())))
            text.replaceAt(at, std::int32_t(kDatePlaceholder.length()), dateText);
    }
    if (CError* error = setAttrStringVerbatim(CString("title"), text, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLastCheckDate::onCheck()
{
    // Opened at once rather than posted, so that a check is recorded only once the page is
    // on its way to the user.
    CURLOpener* opener = urlOpener.get();
    if (!opener || !opener->open()) {
        // The stored date is left as it was; the next updateDateText call puts the template back.
        if (CError* error = setAttrString(CString("title"), getAttrString("no-browser-title"), true))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    const CString today = formatDate(currentClock());
    // A time that cannot be formatted keeps the previous date, but the title is still rebuilt so
    // that it no longer shows the no-browser text.
    if (!today.isEmpty()) {
        dateText = today;
        writeAppDataString(appDataLocal, kDateName, dateText, this);
    }
    if (CError* error = updateDateText())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
