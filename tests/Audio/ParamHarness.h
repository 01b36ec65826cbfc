#pragma once

// What the tests of live parameters share: an instance tree with the real audio environment
// and parameter collector, parameter definitions of each kind, and test doubles for the host
// bridge, the registries and the collector's update listeners.

#include "Audio/AudioEnv.h"
#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistryLink.h"
#include "Audio/AudioParamUndo.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zel::test {

using Values = std::vector<double>;

// Registers the run-time parameter classes ("audio:audio-env", "audio:param-collector", the
// filter, remap, shared storage and allocation definitions) once.
void ensureParamClasses();

// One instance: root -> "audio-env", "param-collector" (env "^audio-env").
class CParamInstance {
public:
    CParamInstance();
    ~CParamInstance();
    CParamInstance(const CParamInstance&) = delete;
    CParamInstance& operator=(const CParamInstance&) = delete;

    // The parameter of that name, bound to the definition with a direct context (as the
    // processing graph binds at set-up) when one is given.
    CAudioParam& param(const char* name, const CAudioParamInfo* info = nullptr);
    void setProcessing(bool on);
    // The collector's queue: its nodes as (parameter, group, first, count, truncate, values).
    struct CNode {
        CAudioParam* param;
        std::int32_t group, first, count;
        bool truncate;
        Values values;
    };
    std::vector<CNode> queued();

    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

// Definitions: one real value per element in -1000..1000 ("def-values" as given).
const CAudioParamInfo* realDef(const char* defValues, const Attrs& extra = {});
const CAudioParamInfo* stringDef(const char* defValues, const Attrs& extra = {});
const CAudioParamInfo* rawDef();

// Group g of a storage as values (empty when missing).
Values groupOf(const CAudioParamStorage& storage, std::int32_t g);
// A change of doubles in the layout of one double per element.
CAudioParamChange doubleChange(std::int32_t group, std::int32_t first, const Values& values, bool truncate,
                               void* source = nullptr);

// Records the host notifications it receives and the threads they arrive on.
class CRecordingBridge final : public CAudioExtParamHostBridge {
public:
    void setHostParamValue(std::uint32_t index, double value) override;

    std::vector<std::pair<std::uint32_t, double>> calls();
    std::vector<std::thread::id> threads();
    // Runs during the next delivery, once.
    std::function<void()> duringDelivery;

private:
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, double>> received;
    std::vector<std::thread::id> receivedOn;
};

// Records the changes of one parameter that the collector announces.
class CRecordingListener final : public CUpdateListener {
public:
    CRecordingListener(CAudioParamCollector& collector, CAudioParam& param);
    ~CRecordingListener() override { setNotifier(nullptr); }
    void update(const CUpdateMessage* message) override;

    struct CSeen {
        const void* sender;
        std::int32_t group, first, count;
    };
    std::vector<CSeen> seen;
};

// A registry as the collector and the parameters see it ("test:registry"); records what it
// is asked.
class CFakeRegistry final : public CObject, public CAudioParamRegistryLink {
public:
    static CObject* create();
    // A registry that is no object of a tree.
    static CFakeRegistry* make(const char* name, std::int32_t prefixLength, bool enumerated, bool accepts);

    const CString& getRegistryFullName() const override { return name; }
    std::int32_t getHierarchyPrefixLength() const override { return prefixLength; }
    bool isEnumeratedRegistry() const override { return enumerated; }
    bool offerParam(const CString& fullName, CAudioParam& param) override;
    void applyInitialProgram() override { ++initialPrograms; }
    void onSelectorChange(const CAudioParamChange& change, CAudioParamChangeContext* context) override;
    CAudioParam* getPresetNameParam() const override { return presetName; }
    bool isGlobalParamStorable() const override { return globalStorable; }

    CString name;
    std::int32_t prefixLength = 0;
    bool enumerated = false;
    bool accepts = false;
    bool globalStorable = false;
    CAudioParam* presetName = nullptr;
    int initialPrograms = 0;
    std::vector<std::string> offered;
    std::vector<std::int32_t> selectorGroups;
};

// "test:undo": an undo history that counts its notifications.
class CTestUndo final : public CAudioParamUndo {
public:
    static CObject* create();

    int notifications = 0;

protected:
    void onUndoHistoryChanged() override { ++notifications; }
};

} // namespace zel::test
