// The layout pass: works off the engine's rebuild, geometry and content lists until a round
// finds nothing new.
#include "Core/Error.h"
#include "Core/Log.h"
#include "UI/Views/ViewArea.h"

namespace zel {

namespace {

// A view whose measured size keeps changing would otherwise make the pass run forever.
constexpr std::int32_t kMaxLayoutRounds = 64;

// A null list counts as empty, so callers can test an engine list that may not exist yet.
bool hasMembers(const CPendingAreaList* list) { return list && list->hasMembers(); }

} // namespace

// Returns the computeLayout error wrapped with this call site, or nullptr when the pass settles or
// when it stops at the round limit.
CError* CViewArea::updateLayout()
{
    if (CError* error = computeLayout())
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewArea::computeLayout()
{
    // Each round rebuilds child formulas and delivers geometry first; content sizes are measured
    // only when both the geometry and rebuild lists are empty, and the loop returns as soon as the
    // content list is empty too.
    for (std::int32_t round = 0; round < kMaxLayoutRounds; ++round) {
        runRebuildStep();
        if (CError* error = runGeometryStep())
            return addError(error, ZEL_HERE);
        // Delivery and its handlers may change variables or the tree: lay those out before
        // measuring.
        if (hasMembers(engine->pendingList(CLayoutFormulaEngine::GeometryList))
            || hasMembers(engine->pendingList(CLayoutFormulaEngine::RebuildList)))
            continue;
        // Reaching this test means the geometry and rebuild lists are empty; an empty content list
        // as well means nothing is left to lay out.
        if (!hasMembers(engine->pendingList(CLayoutFormulaEngine::ContentList)))
            return nullptr;
        // Updating content sizes can queue new geometry or rebuild work, which the next round
        // picks up.
        if (CError* error = runContentStep())
            return addError(error, ZEL_HERE);
    }
    static constexpr const char* kUnsettled = "The editor's layout stopped before it settled: the sizes of its parts "
                                              "kept changing. Some parts may be out of place.";
    // Reaching the limit is not an error: the pass returns nullptr, and members still queued stay
    // on the engine's lists. The message is logged only when the problem list reports it as new.
    if (engine->problems().isNew(kUnsettled)) {
        logProblem(kUnsettled);
        logObjectProblem(CProblemLine("Layout pass stopped after %i rounds.", kMaxLayoutRounds), root->handler->name);
    }
    return nullptr;
}

CPendingAreaList* CViewArea::detachBatch(std::int32_t list, EBatch batch)
{
    // Taking the whole list means areas queued while the batch runs land on a fresh engine list
    // for a later round. Each member is told its batch kind and its slot index. A null result
    // means nothing was pending.
    CPendingAreaList* members = engine->takePendingList(list);
    if (members) {
        for (std::int32_t i = 0; i < members->slotCount(); ++i)
            members->slot(i)->enterBatch(batch, members, i);
    }
    return members;
}

// Members not worked through after a failure wait on the engine's list for the next pass.
void CViewArea::endBatch(CPendingAreaList* batch, EBatch kind, std::int32_t requeueList)
{
    // Every member still in the batch leaves it and goes back onto the engine list before the
    // batch is freed.
    while (CViewArea* area = batch->takeFirst()) {
        area->leaveBatch(kind);
        engine->addPendingArea(requeueList, area);
    }
    engine->freePendingList(batch);
}

void CViewArea::runRebuildStep()
{
    CPendingAreaList* batch = detachBatch(CLayoutFormulaEngine::RebuildList, RebuildBatch);
    if (!batch)
        return;
    // Rebuild and content batches are worked from the back with takeLast; the geometry batch is
    // worked from the front.
    while (CViewArea* area = batch->takeLast()) {
        area->leaveBatch(RebuildBatch);
        area->rebuildChildFormulas();
    }
    engine->freePendingList(batch);
}

CError* CViewArea::runGeometryStep()
{
    CPendingAreaList* batch = detachBatch(CLayoutFormulaEngine::GeometryList, GeometryBatch);
    if (!batch)
        return nullptr;
    while (CViewArea* area = batch->takeFirst()) {
        area->leaveBatch(GeometryBatch);
        // On the first failing delivery, the undelivered rest goes back onto GeometryList and the
        // error is returned.
        if (CError* error = area->deliverGeometry()) {
            endBatch(batch, GeometryBatch, CLayoutFormulaEngine::GeometryList);
            return addError(error, ZEL_HERE);
        }
    }
    engine->freePendingList(batch);
    return nullptr;
}

CError* CViewArea::runContentStep()
{
    CPendingAreaList* batch = detachBatch(CLayoutFormulaEngine::ContentList, ContentBatch);
    if (!batch)
        return nullptr;
    while (CViewArea* area = batch->takeLast()) {
        area->leaveBatch(ContentBatch);
        if (CError* error = area->handler->updateContentSize()) {
            endBatch(batch, ContentBatch, CLayoutFormulaEngine::ContentList);
            return addError(error, ZEL_HERE);
        }
    }
    engine->freePendingList(batch);
    return nullptr;
}

} // namespace zel
