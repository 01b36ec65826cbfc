#pragma once

#include "Core/AttrValue.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zel {

class CObject;

using EventHandler = CError* (*)(CObject& object);
using EventHandlerWithParams = CError* (*)(CObject& object, CAttrMap& params);

// What a class runs for one event name: the plain handler, or the one that takes the
// event's parameter set when `takesParams` is set.
struct CEventHandlerEntry {
    EventHandler handler = nullptr;
    EventHandlerWithParams handlerWithParams = nullptr;
    bool takesParams = false;
};

using CAttrHandlerMap = CTreeMap<CString, AttrHandler>;
using CEventHandlerMap = CTreeMap<CString, CEventHandlerEntry>;

// The handler tables of one registered class, built once by the class's class-info init
// (its base class's first, so that the class's own entries replace inherited ones) and
// read-only afterwards.
struct ClassInfo {
    CAttrHandlerMap attrHandlers;
    CEventHandlerMap eventHandlers;
};

using CreateFunction = CObject* (*)();
using ClassInfoInit = void (*)(ClassInfo& info);

// Find-or-insert of a handler entry; the caller stores the handler, replacing an inherited one.
// Without memory for the entry the handler goes to a slot that nothing reads; the allocator
// counts the failure, and the class's registration refuses the class for it.
inline AttrHandler& addAttributeHandler(CAttrHandlerMap& map, const CString& name)
{
    static AttrHandler unread;
    auto* node = map.findOrInsert(name);
    return node ? node->value : unread;
}
inline CEventHandlerEntry& addEventHandler(CEventHandlerMap& map, const CString& name)
{
    static CEventHandlerEntry unread;
    auto* node = map.findOrInsert(name);
    return node ? node->value : unread;
}

// Appends a new ClassInfo with empty tables to the process-wide list; it lives until the
// list is released.
ClassInfo* allocClassInfo();

// CObject's own ClassInfo (used by objects no creator made and by roots) and the
// process-wide class-information list. Each is built empty before the creators are
// registered and released with the object model at exit.
void createObjectClassInfo();
void releaseObjectClassInfo() noexcept;
ClassInfo& objectClassInfo() noexcept;
void createClassInfoList();
void releaseClassInfoList() noexcept;

// Passes a handler's error on with the thunk's location.
[[nodiscard]] inline CError* passHandlerError(CError* error, const char* file, int line)
{
    return error ? addError(error, file, line) : nullptr;
}

// --- Tables of attribute setters
//
// Attributes that only check and convert their value and hand it on are served by one table
// of name → setter per class instead of a handler method each. The table is built inside the
// class-info init, where the class's private members may be named:
//
//     static constexpr CAttrSetter setters[] = {
//         { "tablet-mode", storeAttr<&CGlobalSettings::tabletMode> },
//         { "drag-precision", storeAttr<&CGlobalSettings::dragFactor, dragFactorOf> },
//     };
//     addAttrSetters(info, setters);

struct CAttrSetter {
    const char* name;
    AttrHandler set;
};

// Each setter replaces an inherited handler of its name.
template <std::size_t N>
void addAttrSetters(ClassInfo& info, const CAttrSetter (&setters)[N])
{
    for (const CAttrSetter& setter : setters)
        addAttributeHandler(info.attrHandlers, setter.name) = setter.set;
}

// An attribute's value read as T: a flag, an i32, a double or a text.
template <typename T>
T readAttrAs(const CAttrValue& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value.getBool();
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return value.getInt();
    else if constexpr (std::is_same_v<T, double>)
        return value.getDouble();
    else {
        static_assert(std::is_same_v<T, CString>, "attribute fields are flags, i32, doubles or texts");
        return value.getString();
    }
}

namespace detail {

template <typename>
struct CMemberOf;
template <typename C, typename T>
struct CMemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <typename>
struct CArgumentOf;
template <typename R, typename A>
struct CArgumentOf<R (*)(A)> {
    using Type = std::remove_cvref_t<A>;
};
template <typename R, typename A>
struct CArgumentOf<R (*)(A) noexcept> {
    using Type = std::remove_cvref_t<A>;
};
template <typename R, typename C, typename A>
struct CArgumentOf<R (C::*)(A)> {
    using Type = std::remove_cvref_t<A>;
};

} // namespace detail

// The value of an attribute read as the argument of a function or member function taking
// one.
template <auto Function>
typename detail::CArgumentOf<decltype(Function)>::Type readAttrFor(const CAttrValue& value)
{
    return readAttrAs<typename detail::CArgumentOf<decltype(Function)>::Type>(value);
}

// For an attribute a class keeps as it is, in place of an inherited handler.
[[nodiscard]] inline CError* keepAttr(CObject&, CAttrValue&) { return nullptr; }

// Stores the value in the field, read as the field's type or, with a conversion, read as the
// conversion's argument and converted.
template <auto Field, auto Convert = nullptr>
[[nodiscard]] CError* storeAttr(CObject& object, CAttrValue& value)
{
    using Member = detail::CMemberOf<decltype(Field)>;
    auto& field = static_cast<typename Member::Class&>(object).*Field;
    if constexpr (std::is_null_pointer_v<decltype(Convert)>)
        field = readAttrAs<typename Member::Type>(value);
    else
        field = Convert(readAttrFor<Convert>(value));
    return nullptr;
}

} // namespace zel

// Handler thunks: small forwarding functions that call one virtual operation of the class
// and add their own location to its error. Used inside a class-info init:
//     ZEL_ATTR_HANDLER(info, "font-name", CCaption, attrFontName);
//     ZEL_EVENT_HANDLER(info, "popup-result", CQuickPresetSelector, onPopupResult);
//     ZEL_EVENT_HANDLER_PARAMS(info, "tick", CTimer, onTick);
#define ZEL_ATTR_HANDLER(info, name, Class, method)                                                         \
    (::zel::addAttributeHandler((info).attrHandlers, name) =                                                \
         [](::zel::CObject& object, ::zel::CAttrValue& value) -> ::zel::CError* {                           \
             return ::zel::passHandlerError(static_cast<Class&>(object).method(value), ZEL_HERE);           \
         })

#define ZEL_EVENT_HANDLER(info, name, Class, method)                                                        \
    (::zel::addEventHandler((info).eventHandlers, name) = ::zel::CEventHandlerEntry {                       \
         [](::zel::CObject& object) -> ::zel::CError* {                                                     \
             return ::zel::passHandlerError(static_cast<Class&>(object).method(), ZEL_HERE);                \
         },                                                                                                 \
         nullptr, false })

#define ZEL_EVENT_HANDLER_PARAMS(info, name, Class, method)                                                 \
    (::zel::addEventHandler((info).eventHandlers, name) = ::zel::CEventHandlerEntry {                       \
         nullptr,                                                                                           \
         [](::zel::CObject& object, ::zel::CAttrMap& params) -> ::zel::CError* {                            \
             return ::zel::passHandlerError(static_cast<Class&>(object).method(params), ZEL_HERE);          \
         },                                                                                                 \
         true })
