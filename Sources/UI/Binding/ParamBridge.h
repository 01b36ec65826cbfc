#pragma once

#include "Audio/AudioParamStorage.h"
#include "Audio/CountedArray.h"
#include "Core/Object.h"
#include "Core/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Binding/UIParamValues.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CAudioParamConverter;
class CAudioParamInfo;
class CByteBuffer;

// The editor-side end of one audio parameter (class tag "ui:param-bridge"): listens to the
// parameter named by "param" through the interface client named by "interface-client",
// keeps a copy of its description and values, and carries the writes of its proxies to the
// processor: each write goes out as "change-param", is applied to the copy at once and is
// followed by a poll of the link, so the processor's answers are in before it returns. It
// also opens, submits and removes the undo records of the proxies' gestures. Every change of
// the values is raised as "param-change" ("group", "element-offset", "element-count",
// "is-replacing") to the proxies.
//
// Groups below 0 read defaults and write nothing; single-group parameters read and write
// group 0 whatever group is asked for. Value indices run from 0 to the element size - 1;
// proxies address the first CUIParamValues::kMaxValues of them. Main thread only.
class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    static CObject* create() { return new CParamBridge(); }
    static void initClassInfo(ClassInfo& info);

    ~CParamBridge() override;

    // Binds the interface client reference.
    [[nodiscard]] CError* init() override;
    // Gives up the listen and removes an open undo record.
    void detachListeners() override;

    [[nodiscard]] virtual CError* attrParam(CAttrValue& value);
    // Event "reset": "group", "element", "undo-id", "do-create-undo", "use-first-element".
    [[nodiscard]] virtual CError* onReset(CAttrMap& params);
    [[nodiscard]] CError* onParamInfo(CInputStream& reader) override;
    void onParamUpdate(const CAudioParamChange& change) override;

    // --- State

    bool hasParamInfo() const noexcept { return info != nullptr; }
    const CAudioParamInfo* getParamInfo() const noexcept { return info; }
    bool isSingleGroup() const noexcept;
    // Values per element; 0 without description.
    std::int32_t getElementSize() const noexcept;
    // A write happened since the current undo record was created or adopted.
    bool isChanged() const noexcept { return changed; }
    std::int32_t getUndoId() const noexcept { return undoId; }
    // The editor's client, or null.
    CAudioInterfaceClient* getClient();

    // --- Reads

    std::int32_t getElementCount(std::int32_t group) const;
    // The element's plain values (live copy, else defaults); returns the element size.
    std::int32_t getValues(std::int32_t group, std::int32_t element, CUIParamValues& out) const;
    std::int32_t getNormValues(std::int32_t group, std::int32_t element, CUIParamValues& out) const;
    void getStringData(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CString& out,
                       std::int32_t format) const;
    // The raw item of value i; an empty block when there is none.
    const CByteBuffer& getRawData(std::int32_t group, std::int32_t element, std::int32_t valueIndex) const;
    double getDefaultValue(std::int32_t element, std::int32_t valueIndex) const;
    double getDefaultNormValue(std::int32_t element, std::int32_t valueIndex) const;

    // --- Conversions through the value index's converter; 0.0 or empty without description

    double normToReal(std::int32_t valueIndex, double value) const;
    double realToNorm(std::int32_t valueIndex, double value) const;
    double normToDisplay(std::int32_t valueIndex, double value) const;
    double displayToNorm(std::int32_t valueIndex, double value) const;
    void normToText(CString& out, std::int32_t valueIndex, std::int32_t format, double value) const;
    void realToText(CString& out, std::int32_t valueIndex, std::int32_t format, double value) const;
    double textToReal(const CString& text, std::int32_t valueIndex, bool* ok) const;

    // --- Writes

    void setNormValues(std::int32_t group, std::int32_t element, const CUIParamValues& values);
    // count elements from `first` on, one row of values each.
    void setNormValuesMulti(std::int32_t group, std::int32_t first, std::int32_t count, const CUIParamValues* rows,
                            bool isReplacing);
    void setRealValues(std::int32_t group, std::int32_t element, const CUIParamValues& values);
    void setStringData(std::int32_t group, std::int32_t element, std::int32_t valueIndex, const CString& text);
    void setRawData(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CByteBuffer&& block);
    // Sends the source group's values as the target group's under the undo id; the local copy
    // follows when the processor answers.
    void copyGroupValues(std::int32_t sourceGroup, std::int32_t targetGroup, std::int32_t undoRecordId);

    // --- Undo records

    // Opens the record of a gesture (named after the parameter and its groups), removing an
    // open one first; with suppressUndo the writes belong to someone else's record.
    void createChangeUndo(std::int32_t group, bool mergeWithPrevious, std::int32_t mergeKey,
                          const CCountedArray<std::int32_t>* groups, bool suppressUndo);
    void submitUndo();
    // Adopts the record of an undo group; -1 forgets it without removing it.
    void setUndoId(std::int32_t id);
    void resetToDefault(std::int32_t group, std::int32_t element, std::int32_t undoRecordId, bool doCreateUndo,
                        bool useFirstElement);

private:
    using Mapping = double (CAudioParamConverter::*)(const CAudioParamInfo&, std::int32_t, double) const;

    const CAudioParamConverter* converterOf(std::int32_t valueIndex) const;
    // The value through one mapping of the value index's converter; 0.0 without one.
    double map(Mapping mapping, std::int32_t valueIndex, double value) const;
    // The element's values in the live copy or the defaults; null when there are none.
    const double* lookup(std::int32_t group, std::int32_t element) const;
    const double* lookupDefault(std::int32_t element) const;
    std::int32_t forceGroup(std::int32_t group) const noexcept { return isSingleGroup() ? 0 : group; }
    std::int32_t stride() const noexcept;
    void setRealValuesMulti(std::int32_t group, std::int32_t first, std::int32_t count, const CUIParamValues* rows,
                            bool isReplacing);
    // One element's values for a write: the row's first four, then what the element holds.
    void fillElement(double* out, std::int32_t group, std::int32_t element, const CUIParamValues& row) const;
    // Writes count elements from `start` (values: stride doubles per element): fills a gap
    // before them with defaults, clamps, sends "change-param", applies it here and polls.
    void setValues(std::int32_t group, std::int32_t start, std::int32_t count, const double* values,
                   bool isReplacing, const CAudioParamData* items);
    // One element with value i replaced, written.
    void writeElementValue(std::int32_t group, std::int32_t element, std::int32_t valueIndex, double value,
                           const CAudioParamData* items);
    void clampToRange(double* values, std::int32_t count) const;
    CString groupName(std::int32_t group);
    void removeOwnRecord();
    void pollLink(CAudioInterfaceClient& link);

    std::int32_t listenId = -1;
    bool changed = false;
    CAudioParamInfo* info = nullptr; // owned
    CAudioParamStorage values;
    std::int32_t undoId = -1;
    CTarget<CAudioInterfaceClient*> client;
};

} // namespace zel
