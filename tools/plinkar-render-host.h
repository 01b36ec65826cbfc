#pragma once

// The host side of plinkar-render: the objects a plug-in reaches through the interfaces it
// is given, and UTF-8/UTF-16 conversion of the interface's texts.

#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstHostInterfaces.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstProcessorInterfaces.h"

#include <string>
#include <vector>

namespace plinkar {

using namespace zel::vst;

// UTF-16 up to the first zero unit or `capacity` units, as UTF-8; unpaired surrogates
// become U+FFFD.
std::string toUtf8(const char16* units, std::size_t capacity);
// UTF-8 as UTF-16; malformed bytes become U+FFFD.
std::u16string toUtf16(const std::string& text);

// Objects the host owns for the whole run: plug-ins borrow them and may add references,
// but only the host ends their life, so the counts are kept but never delete.
template <typename... Interfaces>
class CHostOwned : public Interfaces... {
public:
    tresult queryInterface(const TUID queried, void** obj) override
    {
        return queryInterfaceIn<Interfaces...>(this, queried, obj);
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return references > 1 ? --references : 1; }

private:
    uint32 references = 1;
};

class CHostApplication final : public CHostOwned<IHostApplication> {
public:
    tresult getName(String128 name) override;
    // Offers no host objects.
    tresult createInstance(TUID cid, TUID iid, void** obj) override;
};

// Accepts the plug-in's edits; remembers what it asked to restart.
class CComponentHandler final : public CHostOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32 flags) override
    {
        restartFlags |= flags;
        return kResultOk;
    }

    int32 restartFlags = 0;
};

class CParamValueQueue final : public CHostOwned<IParamValueQueue> {
public:
    explicit CParamValueQueue(ParamID id) : id(id) {}

    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return int32(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

private:
    struct Point {
        int32 offset;
        ParamValue value;
    };

    ParamID id;
    std::vector<Point> points;
};

// The parameter changes of one block.
class CParameterChanges final : public CHostOwned<IParameterChanges> {
public:
    CParameterChanges() = default;
    CParameterChanges(const CParameterChanges&) = delete;
    CParameterChanges& operator=(const CParameterChanges&) = delete;
    ~CParameterChanges();

    int32 getParameterCount() override { return int32(queues.size()); }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    void clear();

private:
    std::vector<CParamValueQueue*> queues;
};

// A block without events.
class CEventList final : public CHostOwned<IEventList> {
public:
    int32 getEventCount() override { return 0; }
    tresult getEvent(int32, Event&) override { return kResultFalse; }
    tresult addEvent(Event&) override { return kResultFalse; }
};

// A growable byte stream in memory, for states.
class CMemoryStream final : public CHostOwned<IBStream> {
public:
    CMemoryStream() = default;
    explicit CMemoryStream(std::vector<char> bytes) : bytes(std::move(bytes)) {}

    // A short read is not an error: numBytesRead tells how much there was.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    const std::vector<char>& data() const noexcept { return bytes; }

private:
    std::vector<char> bytes;
    std::size_t position = 0;
};

} // namespace plinkar
