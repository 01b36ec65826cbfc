/*
 * Holds an attribute value of one stored type and caches its other readings, with one valid bit in
 * flags per field. A setter writes one field and passes the new type and that bit to storeType. A
 * getter calls convert, which answers from the field when its bit is set. Otherwise it runs the
 * table cell for (stored type, requested type) and sets the bit when that cell succeeds.
 */
#include "Core/AttrValue.h"

#include "Core/Globals.h"
#include "Core/Rounding.h"

#include <cmath>
#include <new>
#include <limits>

namespace zel {

// The conversion table: one operation per (stored type, requested type). Each computes the
// requested representation into its field and reports success. The stored type's own
// column is never reached (its bit is always set), and nothing converts to pointer or none.
struct CAttrConversions {
    using Convert = bool (*)(const CAttrValue&);

    // Fills the same-type and pointer cells; the getter then answers false, 0, 0.0 or the empty
    // string.
    static bool fail(const CAttrValue&) { return false; }

    static bool boolToDouble(const CAttrValue& v)
    {
        // A flag reads as 0.0 or 1.0, as it does as an int.
        v.doubleValue = v.boolValue ? 1.0 : 0.0;
        return true;
    }
    static bool boolToInt(const CAttrValue& v)
    {
        v.intValue = v.boolValue;
        return true;
    }
    static bool boolToText(const CAttrValue& v)
    {
        v.text = v.boolValue ? "true" : "false";
        return true;
    }

    static bool doubleToBool(const CAttrValue& v)
    {
        // Half or more away from zero reads true: 0.49 is false, 0.5 and -0.5 are true, and NaN is
        // false because both comparisons fail.
        v.boolValue = v.doubleValue <= -0.5 || v.doubleValue >= 0.5;
        return true;
    }
    static bool doubleToInt(const CAttrValue& v)
    {
        v.intValue = roundHalfAway(v.doubleValue);
        return true;
    }
    static bool doubleToText(const CAttrValue& v)
    {
        // Keeps four decimal places: 1.23456 is scaled and rounded to 12346, which fromFixed
        // receives with 4 as its place count.
        v.text = CString::fromFixed(roundToInt64(v.doubleValue * 10000.0), 4);
        return true;
    }

    static bool intToBool(const CAttrValue& v)
    {
        v.boolValue = v.intValue != 0;
        return true;
    }
    static bool intToDouble(const CAttrValue& v)
    {
        v.doubleValue = v.intValue;
        return true;
    }
    static bool intToText(const CAttrValue& v)
    {
        v.text = CString::fromInt(v.intValue);
        return true;
    }

    static bool textToBool(const CAttrValue& v)
    {
        bool ok = false;
        // Only a successful parse writes the field. On failure the bit stays clear, so the getter
        // answers false and every later read tries the parse again.
        const bool b = v.text.parseBool(false, &ok);
        if (ok)
            v.boolValue = b;
        return ok;
    }
    static bool textToDouble(const CAttrValue& v)
    {
        bool ok = false;
        const double x = v.text.toDouble(&ok);
        if (ok)
            v.doubleValue = x;
        return ok;
    }
    static bool textToInt(const CAttrValue& v)
    {
        bool ok = false;
        const std::int32_t n = v.text.toInt(0, &ok);
        if (ok)
            v.intValue = n;
        return ok;
    }

    static bool noneToBool(const CAttrValue& v)
    {
        // None reads as false, zero or empty text, and each of these conversions succeeds.
        v.boolValue = 0;
        return true;
    }
    static bool noneToDouble(const CAttrValue& v)
    {
        v.doubleValue = 0.0;
        return true;
    }
    static bool noneToInt(const CAttrValue& v)
    {
        v.intValue = 0;
        return true;
    }
    static bool noneToText(const CAttrValue& v)
    {
        v.text = emptyString;
        return true;
    }

    // Rows: stored type; columns: bool, double, int, text, pointer, none.
    static constexpr Convert table[6][6] = {
        { fail, boolToDouble, boolToInt, boolToText, fail, fail },
        { doubleToBool, fail, doubleToInt, doubleToText, fail, fail },
        { intToBool, intToDouble, fail, intToText, fail, fail },
        { textToBool, textToDouble, textToInt, fail, fail, fail },
        { fail, fail, fail, fail, fail, fail },
        { noneToBool, noneToDouble, noneToInt, noneToText, fail, fail },
    };
};

// Works on a const value because the fields and flags it fills cache readings of the stored value.
// A failed conversion sets no bit.
bool CAttrValue::convert(AttributeType to, std::uint8_t bit) const
{
    if (flags & bit)
        return true;
    if (!CAttrConversions::table[int(type)][int(to)](*this))
        return false;
    flags |= bit;
    return true;
}

// Chooses the stored type from the text. A text becomes an int only when it reads back unchanged:
// "42" stores 42, but "042" differs from fromInt's output and stays a string. Empty text stores
// none, and only the exact words "true" and "false" store a bool.
void CAttrValue::setFromText(const CString& source)
{
    bool ok = false;
    const std::int32_t n = source.toInt(0, &ok);
    if (ok && CString::fromInt(n) == source) {
        setInt(n);
    } else if (source.isEmpty()) {
        setNone();
    } else if (source == "true" || source == "false") {
        setBool(source.charAt(0) == 't');
    } else {
        setString(source);
    }
}

void CAttrValue::setString(const CString& s)
{
    text = s;
    storeType(AttributeType::String, kTextValid);
}

void CAttrValue::setBool(bool b)
{
    boolValue = b;
    storeType(AttributeType::Bool, kBoolValid);
}

void CAttrValue::setDouble(double x)
{
    doubleValue = x;
    storeType(AttributeType::Double, kDoubleValid);
}

void CAttrValue::setInt(std::int32_t n)
{
    intValue = n;
    storeType(AttributeType::Int, kIntValid);
}

void CAttrValue::setPtr(void* p)
{
    ptrValue = p;
    storeType(AttributeType::Pointer, kPtrValid);
}

void CAttrValue::setNone()
{
    // No field is valid, so every read goes through the none row.
    storeType(AttributeType::None, 0);
}

// Copies only the fields that other marks valid, so its cached conversions come along. Fields
// whose bits are clear keep this value's old contents.
void CAttrValue::assign(const CAttrValue& other)
{
    const std::uint8_t bits = other.flags & kValueBits;
    if (bits & kBoolValid)
        boolValue = other.boolValue;
    if (bits & kDoubleValid)
        doubleValue = other.doubleValue;
    if (bits & kIntValid)
        intValue = other.intValue;
    if (bits & kTextValid)
        text = other.text;
    if (bits & kPtrValid)
        ptrValue = other.ptrValue;
    storeType(other.type, bits);
}

bool CAttrValue::getBool() const
{
    // A value that cannot be read as a flag answers false; the getters below answer 0.0, 0 and the
    // empty string the same way.
    return convert(AttributeType::Bool, kBoolValid) && boolValue != 0;
}

double CAttrValue::getDouble() const
{
    return convert(AttributeType::Double, kDoubleValid) ? doubleValue : 0.0;
}

std::int32_t CAttrValue::getInt() const
{
    return convert(AttributeType::Int, kIntValid) ? intValue : 0;
}

const CString& CAttrValue::getString() const
{
    return convert(AttributeType::String, kTextValid) ? text : emptyString;
}

namespace {

// The scratch value of getOrAdd. Initial-exec and trivially made: reached after an
// allocation failed, when a first touch of a thread's variables may not take memory.
alignas(CAttrValue) thread_local unsigned char scratchValue[sizeof(CAttrValue)] __attribute__((tls_model("initial-exec")));
// Tells whether scratchValue holds a constructed value that must be destroyed before the next one
// is built there.
thread_local bool scratchValueMade __attribute__((tls_model("initial-exec"))) = false;

} // namespace

// Answers the named value, inserting it when absent. When the insert finds no memory it answers
// this thread's scratch value, freshly reset. Writes to the scratch value reach no map, and the
// next failed call on the same thread rebuilds it under any reference kept from before.
CAttrValue& CAttrMap::getOrAdd(const CString& name)
{
    if (Node* node = findOrInsert(name))
        return node->value;
    auto* scratch = reinterpret_cast<CAttrValue*>(scratchValue);
    if (scratchValueMade)
        scratch->~CAttrValue();
    scratchValueMade = true;
    return *new (scratch) CAttrValue();
}

// Finds a key by descending the tree without building a CString from name; each byte of name is
// compared as one code point.
CAttrValue* CAttrMap::get(const char* name) const
{
    // Compares code point by code point with the C string, as CString::compare orders keys.
    for (Node* node = getRoot(); node;) {
        const CString& key = node->key;
        const std::uint32_t n = key.length();
        int order = 0;
        std::uint32_t i = 0;
        for (;; ++i) {
            // Past the key's end the key reads 0, so a prefix sorts first: key "ab" against name
            // "abc" differs at i = 2 with 0 < 'c', which gives -1 and sends the search right.
            const std::uint32_t a = i < n ? key.charAt(std::int32_t(i)) : 0;
            const std::uint32_t b = static_cast<std::uint8_t>(name[i]);
            if (a != b || b == 0) {
                order = a < b ? -1 : (a > b ? 1 : 0);
                break;
            }
        }
        if (order == 0)
            return &node->value;
        node = order < 0 ? node->right : node->left;
    }
    return nullptr;
}

} // namespace zel
