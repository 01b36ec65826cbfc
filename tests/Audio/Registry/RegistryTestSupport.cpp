#include "RegistryTestSupport.h"

#include "Audio/AudioParamInfo.h"
#include "Core/Application.h"
#include "support/ObjectPasses.h"
#include "Core/MemoryReader.h"

namespace zel::test {

namespace {

CAudioParamChange groupChange(const Values& values, const CAudioParamLayout& layout, void* source)
{
    CAudioParamChange change;
    change.group = 0;
    change.count = std::int32_t(values.size());
    change.truncate = true;
    change.source = source;
    change.layout = layout;
    change.values = values.empty() ? nullptr : values.data();
    return change;
}

} // namespace

CDecodedEntry decodeEntry(const CByteBuffer& entry)
{
    CDecodedEntry decoded;
    CMemoryReader reader(entry.getData(), std::int32_t(entry.getSize()));
    CString definition;
    std::uint32_t header[3] = {};
    if (CError* error = reader.readString(definition)) {
        destroyError(error);
        return decoded;
    }
    std::int64_t start = 0;
    if (CError* error = reader.getPosition(&start)) {
        destroyError(error);
        return decoded;
    }
    for (std::uint32_t& field : header) {
        if (CError* error = reader.readU32(field)) {
            destroyError(error);
            return decoded;
        }
    }
    if (CError* error = reader.setPosition(start)) {
        destroyError(error);
        return decoded;
    }
    CAudioParamStorage storage;
    storage.initLayout({ header[1], header[2], false, false });
    if (CError* error = storage.load(reader)) {
        destroyError(error);
        return decoded;
    }
    decoded.ok = true;
    decoded.definition = str(definition);
    decoded.groups = storage.getGroupCount();
    if (decoded.groups == 0)
        return decoded;
    const double* v = storage.getValues(0);
    for (std::int32_t i = 0; i < storage.getElementCount(0); ++i) {
        if (storage.getLayout().dataType == kParamString)
            decoded.texts.push_back(str(storage.getItems().getString(std::int32_t(v[i]))));
        else
            decoded.values.push_back(v[i]);
    }
    return decoded;
}

CProductInstance::CProductInstance(bool startNow)
{
    ensureProduct();
    EXPECT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
    EXPECT_EQ(messageOf(root->createChild(plugin, "plugin", "plugin", true)), "");
    collector = dynamic_cast<CAudioParamCollector*>(plugin->findObjectByPath(".param-collector"));
    undo = dynamic_cast<CAudioParamUndo*>(plugin->findObjectByPath(".interface-base"));
    master = dynamic_cast<CAudioParamRegistry*>(plugin->findObjectByPath(".param-registry"));
    io = dynamic_cast<CAudioParamRegistry*>(plugin->findObjectByPath(".param-registry-io"));
    color = dynamic_cast<CAudioParamRegistry*>(plugin->findObjectByPath(".param-registry-uicolor"));
    EXPECT_TRUE(collector && undo && master && io && color);
    if (startNow)
        start();
}

void CProductInstance::start()
{
    collector->bindAllParams();
    collector->drainQueuedChanges();
}

CProductInstance::~CProductInstance()
{
    if (root)
        root->release();
}

CAudioParam& CProductInstance::param(const char* name)
{
    return collector->getParam(CString::concat(CString("plugin.modMain."), name));
}

Values CProductInstance::values(const char* name, std::int32_t group)
{
    CAudioParam& p = param(name);
    CAudioParamLock lock(p, nullptr);
    const CAudioParamStorage& v = p.getValues();
    if (!v.isInitialised() || group >= v.getGroupCount())
        return {};
    const double* first = v.getValues(group);
    return Values(first, first + v.getElementCount(group) * v.getLayout().valuesPerElement());
}

Texts CProductInstance::texts(const char* name, std::int32_t group)
{
    CAudioParam& p = param(name);
    CAudioParamLock lock(p, nullptr);
    const CAudioParamStorage& v = p.getValues();
    Texts out;
    if (!v.isInitialised() || group >= v.getGroupCount())
        return out;
    for (std::int32_t e = 0; e < v.getElementCount(group); ++e)
        out.push_back(str(p.getString(group, e)));
    return out;
}

Values CProductInstance::audioValues(const char* name)
{
    collector->drainQueuedChanges();
    const CAudioParamStorage& v = param(name).getAudioValues();
    if (!v.isInitialised() || v.getGroupCount() < 1)
        return {};
    const double* first = v.getValues(0);
    return Values(first, first + v.getElementCount(0) * v.getLayout().valuesPerElement());
}

void CProductInstance::edit(const char* name, const Values& values, const char* label)
{
    CAudioParam& p = param(name);
    auto* record = new CAudioParamUndoRecord(CString(label), false, CAudioParamUndoRecord::kNoMergeId);
    CAudioParamChangeContext context;
    context.undo = record;
    {
        CAudioParamLock lock(p, nullptr);
        p.setUserPresetName(lock, 0, record);
        p.applyChange(groupChange(values, p.getValues().getLayout(), this), &lock, &context);
    }
    undo->submitUndoData(record);
}

void CProductInstance::editText(const char* name, const char* text, const void* sender)
{
    param(name).setString(0, 0, CString(text), const_cast<void*>(sender ? sender : this), nullptr, nullptr);
}

Texts CProductInstance::history(std::uint32_t* position)
{
    CStringArray names;
    std::uint32_t pos = 0;
    undo->getHistory(names, pos);
    if (position)
        *position = pos;
    Texts out;
    for (std::int32_t i = 1; i < names.count(); ++i)
        out.push_back(str(names[i]));
    return out;
}

Bytes CProductInstance::saveState()
{
    CWriteSeqBuffer program;
    EXPECT_EQ(messageOf(master->acquirePreset(false, -1, -1, program)), "");
    CByteBuffer contents;
    EXPECT_EQ(messageOf(program.moveTo(contents)), "");
    CWriteSeqBuffer block;
    EXPECT_EQ(messageOf(block.writeCompressedData(contents, kPresetBlockTag)), "");
    return bytesOf(block);
}

CError* CProductInstance::loadState(const Bytes& state)
{
    CMemoryReader in(state.data(), std::int32_t(state.size()));
    CByteBuffer contents;
    if (CError* error = in.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize))
        return error;
    CMemoryReader preset(contents.getData(), std::int32_t(contents.getSize()));
    return master->activatePreset(preset, true, CAudioParam::kAllGroups);
}

CError* makeRegistry(CObject& parent, const char* name, const Attrs& attrs, CAudioParamRegistry** made)
{
    CObject* child = nullptr;
    if (CError* error = parent.addChild(child, "audio:param-registry", name, false))
        return error;
    CError* error = nullptr;
    for (const auto& [attr, value] : attrs) {
        const CString text(value);
        if (!text.isEmpty() && text != "false" && !error)
            error = child->setAttrString(attr, text, false);
    }
    if ((error = runObjectPasses(*child, error)) != nullptr)
        return error;
    if (made)
        *made = dynamic_cast<CAudioParamRegistry*>(child);
    return nullptr;
}

Bytes presetBytes(const CAudioPreset& preset)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(preset.write(out)), "");
    return bytesOf(out);
}

Bytes bankBytes(const CAudioPresetBank& bank)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(bank.write(out)), "");
    return bytesOf(out);
}

} // namespace zel::test
