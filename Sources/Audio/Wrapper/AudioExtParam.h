#pragma once

#include "Core/AppData.h"
#include "Audio/CountedArray.h"
#include "Core/Object.h"
#include "Core/String.h"
#include "Core/UpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;
class CAudioParamLock;

// One host-visible automatable value (class tag "audio:ext-param"): element "element-index"
// of group "group" of the internal parameter "param-name", seen by the host as a normalised
// value 0..1 under the short name "ext-name" (1 to 7 characters). Changes of the internal
// parameter from anywhere else are passed on to the host through the host bridge.
class CAudioExtParam final : public CObject, public CUpdateListener {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr std::int32_t kMaxExtNameLength = 7;

    static CObject* create();

    [[nodiscard]] CError* init() override;
    void detachListeners() override;
    // A change of the internal parameter.
    void update(const CUpdateMessage* message) override;

    // Set by the plug-in instance once it knows the list; until then nothing reaches a host.
    void setHostBridge(CAudioExtParamHostBridge* bridge, std::int32_t index) noexcept;

    // From the host: the clamped value becomes the element's value (one change; a group too
    // short for the element is first filled with the defaults); a value that is not finite
    // changes nothing. Waits for the parameter lock.
    void setNormalizedValue(double value);
    // The same without waiting: false, and nothing changed, when another thread holds the
    // parameter. For the audio thread.
    bool trySetNormalizedValue(double value);

    double getNormalizedValue() const noexcept { return normalizedValue.load(std::memory_order_relaxed); }
    // Whether a value from the host is the one the host sees already, at the host's precision:
    // the value in force sent back rounded to single precision is it (a value that is not
    // finite changes nothing either).
    bool showsValue(double value) const noexcept;
    double getDefaultNormalized() const;
    CString getUnitLabel() const;
    CString getCurrentText() const;
    // The host text of a normalised value.
    CString getValueText(double value) const;
    // The normalised value of a text; the element's default when the text does not parse
    // (then *parsed, when given, is false).
    double parseValueText(const CString& text, bool* parsed = nullptr) const;

    const CString& getExtName() const noexcept { return extName; }
    CAudioParam* getParam() const noexcept { return param; }
    std::int32_t getGroup() const noexcept { return group; }
    std::int32_t getElementIndex() const noexcept { return elementIndex; }
    std::int32_t getIndex() const noexcept { return index; }

private:
    CAudioExtParam() = default;

    // Writes the normalised value under the held lock.
    void applyNormalized(double value, CAudioParamLock& lock);
    // The element's stored value (its default when the group is short; 0 without values) as
    // a normalised value. Under the parameter's lock.
    double readNormalized() const;
    const CAudioParamConverter* getConverter() const;
    double defaultPlain() const;

    std::int32_t group = 0;
    std::int32_t elementIndex = 0;
    CString extName;
    CAudioParamCollector* collector = nullptr;
    CAudioParam* param = nullptr;
    std::int32_t index = -1;
    std::atomic<CAudioExtParamHostBridge*> hostBridge { nullptr };
    std::atomic<double> normalizedValue { 0.0 };
};

// The host order of the external parameters (class tag "audio:ext-param-list"): its
// CAudioExtParam children in the order they were added; an entry's position is its host index.
class CAudioExtParamList final : public CObject {
public:
    static CObject* create();

    [[nodiscard]] CError* onChildAdded(CObject* child) override;
    void removeChild(CObject* child) override;

    std::int32_t getCount() const noexcept { return entries.count(); }
    CAudioExtParam* get(std::int32_t i) const noexcept { return i >= 0 && i < entries.count() ? entries[i] : nullptr; }

private:
    CAudioExtParamList() = default;

    CCountedArray<CAudioExtParam*> entries; // children, not owned
};

// The MIDI controller assignments (class tag "audio:cctable"): one external parameter or none
// per controller number 0..127, loaded from the product store's "ccmap" block (tag "adat": a
// u32 count, then per entry a u32 controller number and the external parameter's path from
// this object). Nothing in this product consults it.
class CAudioCCTable final : public CObject {
public:
    static constexpr std::int32_t kControllerCount = 128;
    static constexpr const char* kDataName = "ccmap";
    // The most the stored table may hold: its count, then a controller number and a path
    // for each controller.
    static constexpr std::uint32_t kMaxStoredBytes = 4 + kControllerCount * (8 + kMaxStreamString);

    static CObject* create();
    ~CAudioCCTable() override;

    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;

    // Reads the stored assignments; a read error stops there and is returned.
    [[nodiscard]] CError* load();
    CAudioExtParam* getSlot(std::int32_t controller);

private:
    class CDataListener final : public CAppDataListener<CAudioCCTable> {
    public:
        using CAppDataListener::CAppDataListener;
        // Changes of the stored block are not followed.
        void update(const CUpdateMessage*) override {}
    };

    CAudioCCTable();

    std::recursive_mutex mutex;
    CAudioExtParam* slots[kControllerCount] = {};
    CDataListener dataListener { this };
};

} // namespace zel
