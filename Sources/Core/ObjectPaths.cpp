// CObject: paths between objects. A path is dotted child names read from a start object:
// "." or "^" start at the object itself, "shared::" at the shared root, "/" and anything
// else at the object's root; "^" steps to the parent; "x#N" picks the child x of index N,
// "x#" the one of the highest index, "x" the lowest.

#include "Core/Object.h"

#include "Core/Application.h"
#include "Core/Globals.h"

namespace zel {

namespace {

constexpr std::int32_t kSharedPrefixLength = 8;

bool startsWithShared(const CString& path)
{
    static const CString prefix("shared::");
    return path.length() >= std::uint32_t(kSharedPrefixLength) && path.mid(0, kSharedPrefixLength) == prefix;
}

// The object a path starts from, with `pos` at its first segment: the object itself for "."
// and "^", the shared root (null when there is none) after "shared::", else the tree's root
// after an optional "/".
const CObject* pathStart(const CObject& object, const CObject& treeRoot, const CString& path, std::int32_t& pos)
{
    const std::uint32_t first = path.charAt(0);
    pos = 0;
    if (first == '.' || first == '^')
        return &object;
    if (startsWithShared(path)) {
        pos = kSharedPrefixLength;
        return getSharedRoot();
    }
    pos = first == '/' ? 1 : 0;
    return &treeRoot;
}

} // namespace

CObject* CObject::findChild(const CString& segment) const
{
    const std::int32_t hash = segment.find("#");
    const auto* entry = childIndex.find(hash < 0 ? segment : segment.mid(0, hash));
    if (!entry || entry->value.isEmpty())
        return nullptr;
    const CIndexMap& indices = entry->value;
    if (hash < 0)
        return indices.first()->value;
    if (std::uint32_t(hash) + 1 == segment.length())
        return indices.last()->value;
    bool ok = false;
    const std::int32_t index = segment.mid(hash + 1).toInt(0, &ok);
    if (!ok)
        return nullptr;
    const auto* slot = indices.find(index);
    return slot ? slot->value : nullptr;
}

CObject* CObject::findObjectByPath(const CString& path) const
{
    const std::int32_t length = std::int32_t(path.length());
    if (length == 0)
        return nullptr;

    std::int32_t pos = 0;
    const CObject* current = pathStart(*this, root ? *root : *this, path, pos);
    if (!current)
        return nullptr;

    std::int32_t segmentStart = pos;
    for (std::int32_t i = pos;; ++i) {
        const std::uint32_t c = i < length ? path.charAt(i) : 0;
        if (i == length || c == '.') {
            if (i > segmentStart) {
                current = current->findChild(path.mid(segmentStart, i - segmentStart));
                if (!current)
                    return nullptr;
            }
            if (i == length)
                return const_cast<CObject*>(current);
            segmentStart = i + 1;
        } else if (c == '^') {
            current = current->parent;
            if (!current || i == length - 1)
                return const_cast<CObject*>(current);
            segmentStart = i + 1;
        }
    }
}

CString CObject::getAbsolutePath(const CString& path) const
{
    const std::int32_t length = std::int32_t(path.length());
    if (length == 0)
        return CString();

    const CObject* treeRoot = root ? root : this;
    std::int32_t pos = 0;
    const CObject* current = pathStart(*this, *treeRoot, path, pos);
    if (!current)
        return CString();

    std::int32_t segmentStart = pos;
    for (std::int32_t i = pos;; ++i) {
        const std::uint32_t c = i < length ? path.charAt(i) : 0;
        if (i == length || c == '.') {
            // A path that ends on an empty segment ("x.", "x/", ".") names the object reached.
            if (i > segmentStart) {
                const CObject* child = current->findChild(path.mid(segmentStart, i - segmentStart));
                if (!child)
                    return current->getFullName() + "." + path.mid(segmentStart);
                current = child;
            }
            if (i == length || i == length - 1)
                return current->getFullName();
            segmentStart = i + 1;
        } else if (c == '^') {
            current = current->parent;
            if (!current)
                return CString();
            if (i == length - 1)
                return current->getFullName();
            segmentStart = i + 1;
        } else if (c == '/') {
            current = treeRoot;
            segmentStart = i + 1;
        }
    }
}

bool CObject::isInside(const CString& path) const
{
    if (path.isEmpty())
        return true;
    const CString& fullName = getFullName();
    const std::uint32_t n = path.length();
    return fullName.length() > n && fullName.charAt(std::int32_t(n)) == '.' && fullName.mid(0, std::int32_t(n)) == path;
}

bool CObject::isSameOrInside(const CString& path) const
{
    return path.isEmpty() || getFullName() == path || isInside(path);
}

void CObject::getObjectFullName(const CString& path, CString& out) const
{
    const CObject* object = findObjectByPath(path);
    out = object ? object->getFullName() : emptyString;
}

} // namespace zel
