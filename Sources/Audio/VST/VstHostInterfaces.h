#pragma once

// What the host offers around an instance: the host application object given to
// initialize, attribute lists, and the channel context the host reports to the controller.

#include "Audio/VST/VstBaseInterfaces.h"

namespace zel::vst {

class IHostApplication : public FUnknown {
public:
    using Base = FUnknown;
    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

    virtual tresult getName(String128 name) = 0;
    // Creates a host object (messages, attribute lists) by class and interface identifier.
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

using AttrID = const char8*;

class IAttributeList : public FUnknown {
public:
    using Base = FUnknown;
    static constexpr Uid iid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes is the size of the destination in bytes, not in code units.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

namespace channelcontext {

// Implemented by the controller: the host tells it about the track it sits on.
class IInfoListener : public FUnknown {
public:
    using Base = FUnknown;
    static constexpr Uid iid = makeUid(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);

    virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
};

// Keys of the attribute list; the name is a UTF-16 string, the others mostly int64.
inline constexpr AttrID kChannelUIDKey = "channel uid";
inline constexpr AttrID kChannelUIDLengthKey = "channel uid length";
inline constexpr AttrID kChannelNameKey = "channel name";
inline constexpr AttrID kChannelNameLengthKey = "channel name length";
inline constexpr AttrID kChannelColorKey = "channel color"; // ARGB in the low 32 bits
inline constexpr AttrID kChannelIndexKey = "channel index"; // from 1

} // namespace channelcontext

} // namespace zel::vst
