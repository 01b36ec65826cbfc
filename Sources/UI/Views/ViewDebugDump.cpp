// CView::dumpDebug: a view, its attributes, its layout area and its subtree as indented,
// XML-like log lines.

#include "Core/Log.h"
#include "Core/StringArray.h"
#include "UI/Views/View.h"

#include <cstdio>

namespace zel {

namespace {

// One line of at most 1023 bytes; wide texts are written as 8-bit text.
void dumpLine(const char* format, const CString& a, const CString& b = CString(), const CString& c = CString())
{
    char line[1024];
    // snprintf cuts longer output at 1023 bytes and always ends it with a terminating zero.
    std::snprintf(line, sizeof line, format, a.toNarrow().text(), b.toNarrow().text(), c.toNarrow().text());
    logLine(line, true);
}

} // namespace

CError* CView::dumpDebug(CObject* object, std::int32_t depth, const CStringArray* extraLines)
{
    CObject& target = object ? *object : *this;
    CString indent;
    // Four spaces per level, counting from one: depth 0 indents by 4 and depth 1 by 8.
    for (std::int32_t i = 0; i < 4 * (depth + 1); ++i)
        indent.appendChar(' ');
    // Only the top call writes the object's own tags; a child's tags are written by its parent's
    // loop.
    if (depth == 0)
        dumpLine("<%s> // %s", target.getTag(), target.getFullName());
    if (extraLines) {
        for (std::int32_t i = 0; i < extraLines->count(); ++i)
            dumpLine("%s%s", indent, (*extraLines)[i]);
    }
    if (auto* view = dynamic_cast<CView*>(&target); view && view->area)
        view->area->dumpDebug(indent);
    for (auto* node = target.getAttrs().first(); node; node = node->next())
        dumpLine("%s%s=\"%s\"", indent, node->key, node->value.getString());
    for (std::int32_t i = 0; i < target.getChildCount(); ++i) {
        CObject* child = target.getChild(i);
        dumpLine("%s<%s>    ", indent, child->getTag());
        auto* childView = dynamic_cast<CView*>(child);
        // A child view dumps itself, including its own layout area; any other child is dumped
        // through this view with object set. The first error ends the dump.
        CError* error = childView ? childView->dumpDebug(nullptr, depth + 1, nullptr) : dumpDebug(child, depth + 1, nullptr);
        if (error)
            return addError(error, ZEL_HERE, getFullName());
        dumpLine("%s</%s>    ", indent, child->getTag());
    }
    if (depth == 0)
        dumpLine("</%s>", target.getTag());
    return nullptr;
}

} // namespace zel
