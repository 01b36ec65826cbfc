#pragma once

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Core/WriteSeqBuffer.h"

#include <cstdint>

namespace zel {

class CInputStream;
class COutputStream;
class CStringArray;

// The messages between an editor and its processor instance. A message is one block: its
// name as a stream string, then its fields in a fixed order with nothing between them: u32
// and i32 little-endian, f64 as the 8 bytes of the double, bool as a u32 0 or 1 (any
// non-zero value reads as true), strings as the name. Records that follow the fixed fields
// (change records, parameter info, presets, banks, visualisation packets) are written and
// read by their own code. Both ends are built together, so there is no version field.

// --- Ids

// A listen id or an undo id: the client id in the upper 16 bits, then n + 1, n counting
// from 0 per client and kind of id.
constexpr std::uint32_t makeLinkId(std::int32_t clientId, std::uint32_t n) noexcept
{
    return (std::uint32_t(clientId) << 16) + n + 1;
}

// The client an id belongs to, where replies concerning it go.
constexpr std::int32_t linkIdClient(std::uint32_t id) noexcept { return std::int32_t(id >> 16); }

// The id counters of one client, one per kind of id.
class CLinkIdSource {
public:
    enum Kind { kUndo = 0, kParamListen, kRegistryListen, kVizListen, kKindCount };

    void setClientId(std::int32_t id) noexcept { clientId = id; }
    // A new id of that kind for this client: never 0, never given twice.
    std::uint32_t next(Kind kind) noexcept { return makeLinkId(clientId, counters[kind]++); }

private:
    std::int32_t clientId = 0;
    std::uint32_t counters[kKindCount] = {};
};

// --- Fields

[[nodiscard]] CError* writeLinkField(COutputStream& out, std::uint32_t value);
[[nodiscard]] CError* writeLinkField(COutputStream& out, std::int32_t value);
[[nodiscard]] CError* writeLinkField(COutputStream& out, double value);
[[nodiscard]] CError* writeLinkField(COutputStream& out, bool value);
[[nodiscard]] CError* writeLinkField(COutputStream& out, const CString& value);
// An ASCII text (a message name) as a string.
[[nodiscard]] CError* writeLinkField(COutputStream& out, const char* text);

[[nodiscard]] CError* readLinkField(CInputStream& in, std::uint32_t& value);
[[nodiscard]] CError* readLinkField(CInputStream& in, std::int32_t& value);
[[nodiscard]] CError* readLinkField(CInputStream& in, double& value);
[[nodiscard]] CError* readLinkField(CInputStream& in, bool& value);
[[nodiscard]] CError* readLinkField(CInputStream& in, CString& value);

// Reads a u32 count of items that take at least minItemBytes each, and refuses a count
// whose items could not fit in what is left of the stream (when the stream can tell).
[[nodiscard]] CError* readLinkCount(CInputStream& in, std::uint32_t& count, std::uint32_t minItemBytes);

// A list of strings: u32 count, then the strings.
[[nodiscard]] CError* writeLinkStrings(COutputStream& out, const CStringArray& strings);
// Replaces the list's contents; on an error the list holds what was read before it.
[[nodiscard]] CError* readLinkStrings(CInputStream& in, CStringArray& strings);

// --- Messages

// One message kind: its name and the types of its fixed fields, so that writer and reader
// cannot disagree on their order or widths.
template <typename... Fields>
class CLinkMessage {
public:
    constexpr explicit CLinkMessage(const char* name) noexcept : name(name) {}

    const char* getName() const noexcept { return name; }

    // The name, then the fields; a record that follows is the caller's to write.
    [[nodiscard]] CError* write(COutputStream& out, const Fields&... fields) const
    {
        CError* error = writeLinkField(out, name);
        ((error = error ? error : writeLinkField(out, fields)), ...);
        return error ? addError(error, ZEL_HERE) : nullptr;
    }

    // A message without a following record, as one block.
    [[nodiscard]] CError* build(CByteBuffer& block, const Fields&... fields) const
    {
        CWriteSeqBuffer buffer;
        CError* error = write(buffer, fields...);
        if (!error)
            error = buffer.moveTo(block);
        return error ? addError(error, ZEL_HERE) : nullptr;
    }

    // The fields, from a reader positioned after the name.
    [[nodiscard]] CError* read(CInputStream& in, Fields&... fields) const
    {
        CError* error = nullptr;
        ((error = error ? error : readLinkField(in, fields)), ...);
        return error ? addError(error, ZEL_HERE, CString(name)) : nullptr;
    }

private:
    const char* name;
};

// The catalogue. Ids and counts are u32 unless marked i32 (where -1 can occur). A record
// that follows the fixed fields is named in the comment.
namespace linkmsg {

using u32 = std::uint32_t;
using i32 = std::int32_t;
using f64 = double;

// Editor to processor.
inline constexpr CLinkMessage<u32, CString, bool, u32> kCreateUndoData { "create-undo-data" }; // undo id, name, merge, merge key
inline constexpr CLinkMessage<u32> kRemoveUndoData { "remove-undo-data" };                      // undo id
inline constexpr CLinkMessage<u32, CString> kSubmitUndoData { "submit-undo-data" };             // undo id, text
inline constexpr CLinkMessage<u32> kRequestUndoHistory { "request-undo-history" };              // client id
inline constexpr CLinkMessage<u32> kSetUndoHistoryPos { "set-undo-history-pos" };               // position
inline constexpr CLinkMessage<CString, u32> kListenParam { "listen-param" };                    // parameter, listen id
inline constexpr CLinkMessage<u32> kUnlistenParam { "unlisten-param" };                         // listen id
inline constexpr CLinkMessage<u32, u32> kChangeParam { "change-param" };                        // listen id, undo id; change record
inline constexpr CLinkMessage<u32, i32, i32, u32, bool> kResetParam { "reset-param" };          // listen id, group, element, undo id, first default
inline constexpr CLinkMessage<CString, u32> kListenRegistry { "listen-registry" };              // registry, listen id
inline constexpr CLinkMessage<u32> kUnlistenRegistry { "unlisten-registry" };                   // listen id
inline constexpr CLinkMessage<u32, u32> kSetCurrentProgram { "set-current-program" };           // listen id, program
inline constexpr CLinkMessage<u32, u32, CString> kRenamePreset { "rename-preset" };             // listen id, program, name
inline constexpr CLinkMessage<u32, u32> kActivateFactoryPreset { "activate-factory-preset" };   // listen id, preset
inline constexpr CLinkMessage<u32, i32> kActivatePreset { "activate-preset" };                  // listen id, group; preset
inline constexpr CLinkMessage<u32, u32, bool, i32, i32> kRequestPreset { "request-preset" };    // listen id, tag, factory, index, group
inline constexpr CLinkMessage<u32, u32, bool> kRequestBank { "request-bank" };                  // listen id, tag, factory
inline constexpr CLinkMessage<u32> kSetDefaultPreset { "set-default-preset" };                  // listen id; preset
inline constexpr CLinkMessage<u32> kActivateDefaultPreset { "activate-default-preset" };        // listen id
inline constexpr CLinkMessage<u32> kExchangeShadowPreset { "exchange-shadow-preset" };          // listen id
inline constexpr CLinkMessage<u32> kUpdateShadowPreset { "update-shadow-preset" };              // listen id
inline constexpr CLinkMessage<i32, CString, u32> kListenViz { "listen-viz" };                   // slot (-1: own source), source, listen id
inline constexpr CLinkMessage<u32> kUnlistenViz { "unlisten-viz" };                             // listen id
inline constexpr CLinkMessage<u32, f64> kRequestVizData { "request-viz-data" };                 // client id, display rate
inline constexpr CLinkMessage<u32> kRequestExportSlotNames { "request-export-slot-names" };     // client id
inline constexpr CLinkMessage<u32> kRequestInternalChannelCount { "request-internal-channel-count" }; // client id
inline constexpr CLinkMessage<u32> kRequestGroupCount { "request-group-count" };                // client id
inline constexpr CLinkMessage<u32> kRequestIoChannelCounts { "request-io-channel-counts" };     // client id
inline constexpr CLinkMessage<u32> kRequestSampleRate { "request-sample-rate" };                // client id
inline constexpr CLinkMessage<> kImportChannelLabels { "import-channel-labels" };

// Processor to editor.
inline constexpr CLinkMessage<u32> kUpdateUndoHistory { "update-undo-history" };   // position; string list
inline constexpr CLinkMessage<u32, bool> kUpdateParamInfo { "update-param-info" }; // listen id, has info; [info]; bool has values; [change record]
inline constexpr CLinkMessage<u32> kUpdateParam { "update-param" };                // listen id; change record
inline constexpr CLinkMessage<u32, u32, CString, i32> kUpdateRegistry { "update-registry" }; // listen id, kind, registry id, current; string list
inline constexpr CLinkMessage<u32, u32, bool> kRegistryData { "registry-data" };   // listen id, tag, is preset; preset or bank
inline constexpr CLinkMessage<> kClearClient { "clear-client" };
inline constexpr CLinkMessage<> kStartViz { "start-viz" };
inline constexpr CLinkMessage<> kStopViz { "stop-viz" };
inline constexpr CLinkMessage<u32> kUpdateInternalChannelCount { "update-internal-channel-count" };
inline constexpr CLinkMessage<u32> kUpdateGroupCount { "update-group-count" };
inline constexpr CLinkMessage<u32, u32, u32> kUpdateIoChannelCounts { "update-io-channel-counts" }; // inputs, outputs, sidechain
inline constexpr CLinkMessage<i32, f64> kUpdateSampleRate { "update-sample-rate" };                 // sequence, rate
inline constexpr CLinkMessage<> kExportSlotNames { "export-slot-names" }; // the slot table's name list
inline constexpr CLinkMessage<> kVizData { "viz-data" };                  // the collector's reply body

} // namespace linkmsg

} // namespace zel
