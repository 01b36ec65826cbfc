#pragma once

#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CError;
class CObject;
class CAttrValue;

// The six kinds of attribute value. The codes index the conversion table.
enum class AttributeType : std::uint8_t { Bool = 0, Double = 1, Int = 2, String = 3, Pointer = 4, None = 5 };

// The handler a class registers for one attribute name.
using AttrHandler = CError* (*)(CObject& object, CAttrValue& value);

// One attribute value: a stored type plus a cache of its other representations, so that a
// text is parsed once when first read as a number and a number formatted once when first
// read as text. Reads never fail: what cannot be converted reads as false, 0, 0.0 or the
// empty text, and leaves nothing cached so that a later read tries again.
//
// The value also carries two pieces of its object's bookkeeping: its place on the object's
// list of queued attribute handlers and the handler its class has for it.
class CAttrValue {
public:
    // Bits of the flags byte.
    static constexpr std::uint8_t kBoolValid = 1;
    static constexpr std::uint8_t kDoubleValid = 2;
    static constexpr std::uint8_t kIntValid = 4;
    static constexpr std::uint8_t kTextValid = 8;
    static constexpr std::uint8_t kPtrValid = 16;
    static constexpr std::uint8_t kQueued = 32;       // on the object's pending-handler list
    static constexpr std::uint8_t kHandlerKnown = 64; // `handler` has been looked up
    static constexpr std::uint8_t kNotifying = 128;   // its listeners are being told right now
    static constexpr std::uint8_t kValueBits = 31;

    CAttrValue() = default;
    // A copy takes the type and the cached representations only: it is on no list and its
    // handler is looked up afresh wherever it is stored.
    CAttrValue(const CAttrValue& other) { assign(other); }
    CAttrValue& operator=(const CAttrValue& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    // Stores int when the text is the plain decimal form of an int32 ("12", "-7", not "012"
    // or "+5"), none when it is empty, bool for exactly "true" or "false", else the text.
    void setFromText(const CString& text);
    void setFromText(const char* text) { setFromText(CString(text)); }

    // Stores the text as a string, whatever it looks like.
    void setString(const CString& s);
    void setBool(bool b);
    void setDouble(double x);
    void setInt(std::int32_t n);
    void setPtr(void* p);
    void setNone();

    // Takes other's type and every representation other has cached; the list and handler
    // bookkeeping of this value stays.
    void assign(const CAttrValue& other);

    bool getBool() const;
    double getDouble() const;
    std::int32_t getInt() const;
    // The text, valid until the value is stored again; the shared empty string when the
    // value has no text form (a pointer).
    const CString& getString() const;
    // The pointer when the type is pointer, else null.
    void* getPtr() const noexcept { return type == AttributeType::Pointer ? ptrValue : nullptr; }

    AttributeType getType() const noexcept { return type; }
    std::uint8_t getFlags() const noexcept { return flags; }
    bool isQueued() const noexcept { return (flags & kQueued) != 0; }

private:
    friend class CObject;
    friend struct CAttrConversions;

    // Sets the type and makes `validBit` the only value bit.
    void storeType(AttributeType t, std::uint8_t validBit) noexcept
    {
        type = t;
        flags = std::uint8_t((flags & ~kValueBits) | validBit);
    }
    // Runs the table's conversion to the representation of `bit`; false when it fails.
    bool convert(AttributeType to, std::uint8_t bit) const;

    CAttrValue* pendingNext = nullptr;
    AttrHandler handler = nullptr; // null with kHandlerKnown: the class has none
    mutable double doubleValue = 0.0;
    void* ptrValue = nullptr;
    mutable std::int32_t intValue = 0;
    mutable CString text;
    mutable std::uint8_t boolValue = 0;
    AttributeType type = AttributeType::None;
    mutable std::uint8_t flags = 0;
};

// Attributes by name, in name order: the attributes of an object and the parameter set of
// an event.
class CAttrMap : public CTreeMap<CString, CAttrValue> {
public:
    // The entry of the name, a none value when it was absent. Without memory for a new entry,
    // a scratch value of the calling thread that no map holds: what is written there is lost
    // (the allocator has counted the failure for whoever builds something of it).
    CAttrValue& getOrAdd(const CString& name);
    CAttrValue& getOrAdd(const char* name) { return getOrAdd(CString(name)); }

    // The entry of the name or null; builds no string.
    CAttrValue* get(const char* name) const;
    CAttrValue* get(const CString& name) const
    {
        Node* node = find(name);
        return node ? &node->value : nullptr;
    }
};

} // namespace zel
