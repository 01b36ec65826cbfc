#pragma once

#include "Core/AttrValue.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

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
inline AttrHandler& addAttributeHandler(CAttrHandlerMap& map, const CString& name)
{
    return map.findOrInsert(name)->value;
}
inline CEventHandlerEntry& addEventHandler(CEventHandlerMap& map, const CString& name)
{
    return map.findOrInsert(name)->value;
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
inline CError* passHandlerError(CError* error, const char* file, int line)
{
    return error ? addError(error, file, line) : nullptr;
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
