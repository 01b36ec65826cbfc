#pragma once

#include "Core/AppData.h"
#include "Core/AttrValue.h"
#include "Core/Globals.h"

namespace zel {

// Hears, on the thread that writes them, that the shared banks were stored, and has the
// owner re-read them on its own thread: posts "shared-banks-update", without parameters,
// to the owner.
template <typename T>
class CSharedBanksListener final : public CAppDataListener<T> {
public:
    using CAppDataListener<T>::CAppDataListener;
    ~CSharedBanksListener() override { this->setNotifier(nullptr); }
    void update(const CUpdateMessage*) override
    {
        CAttrMap params;
        this->owner->postBridgedEvent(emptyString, "shared-banks-update", params);
    }
};

} // namespace zel
