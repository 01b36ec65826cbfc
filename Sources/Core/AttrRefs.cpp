// CObject: references to other attributes in braces, live links between attributes, and
// schemes. "{name}" takes the text of an attribute of this object or its nearest ancestor
// that has it, "{/path name}" starts at another object, "{@...}" looks at one object only,
// "?text" gives a default, and "{*source attribute}" also follows later changes.

#include "Core/Object.h"

#include "Core/Globals.h"
#include "Core/StringArray.h"

namespace zel {

namespace {

// A stretch of inserted text. Everything a substitution inserts lies right of the position
// from which the next "{" is searched, and is skipped when a "}" or "?" is searched: text
// that came from an attribute is data, never the start or end of a reference.
struct CInserted {
    std::int32_t start;
    std::int32_t end;
};

class CSubstitution {
public:
    explicit CSubstitution(CString& text) : text(text) {}

    // The last "{" before `limit`, or -1.
    std::int32_t findOpen(std::int32_t limit) const
    {
        for (std::int32_t i = limit - 1; i >= 0; --i) {
            if (text.charAt(i) == '{')
                return i;
        }
        return -1;
    }

    // The first c at or after `from` that is not inserted text, or -1.
    std::int32_t findOutside(std::uint32_t c, std::int32_t from) const
    {
        const std::int32_t length = std::int32_t(text.length());
        std::int32_t next = 0;
        for (std::int32_t i = from; i < length; ++i) {
            while (next < count && inserted[next].end <= i)
                ++next;
            if (next < count && inserted[next].start <= i) {
                i = inserted[next].end - 1;
                continue;
            }
            if (text.charAt(i) == c)
                return i;
        }
        return -1;
    }

    // Replaces [open, close] with `with` and records it as inserted text.
    void replace(std::int32_t open, std::int32_t close, const CString& with)
    {
        const std::int32_t delta = std::int32_t(with.length()) - (close - open + 1);
        text.replaceAt(open, close - open + 1, with);

        // Stretches inside the replaced text go with it; the rest move by delta. All of them
        // lie right of `open`, so the new one comes first.
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            if (inserted[i].start > close)
                inserted[kept++] = { inserted[i].start + delta, inserted[i].end + delta };
        }
        inserted.growToHold(kept);
        for (std::int32_t i = kept; i > 0; --i)
            inserted[i] = inserted[i - 1];
        inserted[0] = { open, open + std::int32_t(with.length()) };
        count = kept + 1;
    }

private:
    CString& text;
    CArray<CInserted> inserted; // ascending, not overlapping
    std::int32_t count = 0;
};

} // namespace

bool CObject::substituteReferences(CString& text, const CString& attrName)
{
    CSubstitution substitution(text);
    bool changed = false;
    // Each pass resolves the last "{" left of the previous one, so nested references resolve
    // inside out and the passes are bounded by the braces of the original text.
    std::int32_t limit = std::int32_t(text.length());
    while (!text.isEmpty()) {
        const std::int32_t open = substitution.findOpen(limit);
        if (open < 0 || open == std::int32_t(text.length()) - 1)
            break;
        const std::int32_t close = substitution.findOutside('}', open + 1);
        if (close < 0)
            break;
        const std::int32_t question = substitution.findOutside('?', open + 1);
        const bool hasDefault = question >= 0 && question < close;
        const std::int32_t targetEnd = hasDefault ? question : close;
        const CString target = text.mid(open + 1, targetEnd - open - 1);
        const CString def = hasDefault ? text.mid(question + 1, close - question - 1) : CString();

        CString result;
        const std::uint32_t kind = target.isEmpty() ? 0 : target.charAt(0);
        if (kind == '@')
            result = resolveAttrRef(target.mid(1), attrName, def, true);
        else if (kind == '*')
            result = linkAttr(attrName, target.mid(1));
        else
            result = resolveAttrRef(target, attrName, def, false);

        substitution.replace(open, close, result);
        limit = open;
        changed = true;
    }
    return changed;
}

const CAttrValue* CObject::findAttrUpwards(const CString& name, bool ownOnly) const
{
    for (const CObject* object = this; object; object = ownOnly ? nullptr : object->parent) {
        if (const CAttrValue* value = object->attrs.get(name))
            return value;
    }
    return nullptr;
}

const CString& CObject::resolveAttrRef(const CString& target, const CString& attrName, const CString& def,
                                       bool ownOnly)
{
    const CObject* start = this;
    CString name = target.isEmpty() ? attrName : target;
    if (!target.isEmpty() && target.charAt(0) == '/') {
        const CString rest = target.mid(1);
        const std::int32_t blank = rest.find(" ");
        start = findObjectByPath(blank < 0 ? rest : rest.mid(0, blank));
        name = blank < 0 ? attrName : rest.mid(blank + 1);
        if (!start)
            return def;
    }
    const CAttrValue* value = start->findAttrUpwards(name, ownOnly);
    return value ? value->getString() : def;
}

CObject* CObject::findLinkSource(const CString& word) const
{
    if (!word.isEmpty() && word.charAt(0) == '/')
        return findObjectByPath(word.mid(1));
    // The nearest object, this one first, that has a child of that base name.
    for (const CObject* object = this; object; object = object->parent) {
        const auto* entry = object->childIndex.find(word);
        if (entry && !entry->value.isEmpty())
            return entry->value.first()->value;
    }
    return nullptr;
}

bool CObject::registerLink(CObject& source, const CString* sourceName, const CString* targetName)
{
    // A link that finds no memory is not made, on neither side: a listener entry this object
    // does not know of would outlive it. The allocator counts the failure.
    const bool known = source.attrListeners.find(identity(this)) != nullptr;
    auto* names = source.attrListeners.findOrInsert(identity(this));
    if (!names)
        return false;
    if (!linkedSources.set(identity(&source), &source)) {
        if (!known)
            source.attrListeners.erase(identity(this));
        return false;
    }
    // Without memory for the name the link stands but does not pass that attribute on.
    return !sourceName || names->value.set(*sourceName, *targetName);
}

const CString& CObject::linkAttr(const CString& attrName, const CString& words)
{
    CStringArray parts;
    words.split(parts, ' ', true, true);
    if (parts.count() < 2)
        return emptyString;

    CObject* source = findLinkSource(parts[0]);
    if (!source || source == this)
        return emptyString;

    const CString& sourceName = parts[1];
    // Unlinked for lack of memory, the attribute takes the value once.
    (void)registerLink(*source, &sourceName, &attrName);
    if (sourceName == "scheme")
        return emptyString;
    const CAttrValue* value = source->attrs.get(sourceName);
    return value ? value->getString() : emptyString;
}

CError* CObject::processSchemeAttribute(const CString& text, bool apply)
{
    CStringArray words;
    text.split(words, ' ', true, true);
    if (words.isEmpty())
        return nullptr;

    CObject* scheme = findLinkSource(words[0]);
    if (!scheme)
        return nullptr;
    if (scheme == this)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
                        words[0]);
    if (!registerLink(*scheme, nullptr, nullptr))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_processSchemeAttribute_OutOfMemory No memory to link the attribute \"%1\".", words[0]);

    if (words.count() == 1) {
        // The scheme's attributes are stored data, copied verbatim in name order; its name
        // is its own. A handler may add attributes to the scheme meanwhile, so each next
        // name is searched afresh.
        for (auto* node = scheme->attrs.first(); node;) {
            const CString name = node->key;
            if (name.notEqual("full-name")) {
                if (CError* error = setAttrVerbatim(name, node->value, apply))
                    return addError(error, ZEL_HERE, getFullName());
            }
            node = scheme->attrs.find(name)->next();
        }
        return nullptr;
    }

    CStringArray sides;
    for (std::int32_t i = 1; i < words.count(); ++i) {
        words[i].split(sides, '=', true, true);
        if (sides.isEmpty())
            continue;
        const CString sourceName = sides[0];
        const CString targetName = sides.count() > 1 ? sides[1] : sides[0];
        auto* names = scheme->attrListeners.findOrInsert(identity(this));
        if (!names || !names->value.set(sourceName, targetName))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CObject_processSchemeAttribute_OutOfMemory No memory to link the attribute \"%1\".", sourceName);
        const CAttrValue* value = scheme->attrs.get(sourceName);
        if (value && sourceName.notEqual("scheme")) {
            if (CError* error = setAttrVerbatim(targetName, *value, apply))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

void CObject::detachAttrLinks()
{
    for (const auto& source : linkedSources)
        source.value->attrListeners.erase(identity(this));
    linkedSources.clear();
    for (const auto& listener : attrListeners)
        reinterpret_cast<CObject*>(std::uintptr_t(listener.key))->linkedSources.erase(identity(this));
    attrListeners.clear();
}

} // namespace zel
