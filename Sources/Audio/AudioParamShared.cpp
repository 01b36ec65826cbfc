// Shared parameters: a parameter's first value mirrored into an app data store.

#include "Audio/AudioParamCollector.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioPreset.h"
#include "Audio/ParamRounding.h"

namespace zel {

CAudioParamCollector::CSharedParam::CSharedParam(CAudioParamCollector& owner) noexcept : collector(owner) {}

CAudioParamCollector::CSharedParam::~CSharedParam()
{
    dataListener.setNotifier(nullptr);
    setNotifier(nullptr);
}

void CAudioParamCollector::CSharedParam::bind(const CString& fullName, CAppData* newStore, const CString& newDataName)
{
    store = newStore;
    dataName = newDataName;
    param = &collector.getParam(fullName);

    {
        CAudioParamLock held(*param, nullptr);
        const CAudioParamStorage& values = param->getValues();
        const CAudioParamInfo* info = param->getInfo();
        if (values.isInitialised() && info && values.getDefaultCount() > 0) {
            const double first = values.getDefaultValues()[0];
            const CAudioParamConverter* converter = info->getConverter(0);
            if (info->dataType == kParamString)
                defaultText = values.getItems().getString(itemIdOf(first));
            else if (info->dataType == kParamDouble && converter)
                defaultText =
                    converter->realToText(*info, 0, values.getItems(), CAudioParamConverter::kTextNormal, first);
        }
    }
    // The store's notifications take the parameter's lock: attaching to the store under it
    // would be the opposite order. Attached before the first load, no write is missed.
    setNotifier(&collector, CAudioParamUpdate::keyOf(*param));
    dataListener.owner = this;
    dataListener.setStore(store, dataName);
    loadFromAppData();
}

void CAudioParamCollector::CSharedParam::loadFromAppData()
{
    if (!param || !store)
        return;
    CAudioParamLock held(*param, nullptr);
    const CAudioParamInfo* info = param->getInfo();
    if (!info || !param->getValues().isInitialised())
        return;
    ++loads;
    if (info->dataType == kParamRaw) {
        CByteBuffer bytes;
        // A raw value travels in presets: no more than a preset block holds.
        store->readData(dataName, bytes, kAppDataRaw, CAudioPreset::kMaxBlockSize, false);
        if (bytes.getSize() > 0)
            param->setRaw(0, 0, bytes, this, &held, nullptr);
        return;
    }
    const CString text = readAppDataString(*store, dataName, defaultText);
    if (info->dataType == kParamString) {
        param->setString(0, 0, text, this, &held, nullptr);
        return;
    }
    const CAudioParamConverter* converter = info->getConverter(0);
    bool ok = false;
    const double value = converter ? converter->textToReal(*info, 0, text, &ok) : 0.0;
    if (ok)
        param->setValue(0, this, &held, value);
}

void CAudioParamCollector::CSharedParam::update(const CUpdateMessage* message)
{
    // Runs under the parameter's mutex: the store is written once no parameter lock is held,
    // since its notification takes other instances' parameter locks.
    if (message && message->sender != this)
        collector.queueDeferredTask(this);
}

void CAudioParamCollector::CSharedParam::runDeferred()
{
    const std::uint32_t loadsBefore = loads;
    CString text;
    CByteBuffer bytes;
    std::uint32_t dataType = kParamDouble;
    {
        CAudioParamLock held(*param, nullptr);
        const CAudioParamStorage& values = param->getValues();
        const CAudioParamInfo* info = param->getInfo();
        if (!info || !values.isInitialised() || values.getGroupCount() == 0 || values.getElementCount(0) == 0)
            return;
        const double first = values.getValues(0)[0];
        dataType = std::uint32_t(info->dataType);
        if (dataType == kParamRaw) {
            bytes = values.getItems().getRaw(itemIdOf(first));
        } else if (dataType == kParamString) {
            text = values.getItems().getString(itemIdOf(first));
        } else if (const CAudioParamConverter* converter = info->getConverter(0)) {
            text = converter->realToText(*info, 0, values.getItems(), CAudioParamConverter::kTextNormal, first);
        } else {
            return;
        }
    }
    if (dataType == kParamRaw)
        store->writeData(dataName, bytes, this, kAppDataRaw);
    else
        writeAppDataString(*store, dataName, text, this);
    // Another instance's value arrived between reading ours and writing it: ours replaced it
    // in the store, so take the store's value again and every instance agrees.
    if (loads != loadsBefore)
        loadFromAppData();
}

void CAudioParamCollector::CSharedParam::CDataListener::update(const CUpdateMessage* message)
{
    if (owner && (!message || message->sender != owner))
        owner->loadFromAppData();
}

} // namespace zel
