#pragma once

#include "Core/AppData.h"
#include "Core/AttrValue.h"
#include "Core/Globals.h"
#include "UI/Presets/SharedBanksReader.h"

namespace zel {

// Hears, on the thread that writes them, that the shared banks were stored, and has the
// owner re-read them on its own thread: posts "shared-banks-update", without parameters,
// to the owner. What a view's own reading brought (CSharedBanksReader::isReading) is not
// passed on: each view reads as it is used, and while changes wait for the stored banks every
// reading tries them again and tells of it, so that the views would read one another's news
// back and forth, ever more often, for as long as memory stays short.
template <typename T>
class CSharedBanksListener final : public CAppDataListener<T> {
public:
    using CAppDataListener<T>::CAppDataListener;
    ~CSharedBanksListener() override { this->setNotifier(nullptr); }
    void update(const CUpdateMessage*) override
    {
        if (CSharedBanksReader::isReading())
            return;
        CAttrMap params;
        this->owner->postBridgedEvent(emptyString, "shared-banks-update", params);
    }
};

} // namespace zel
