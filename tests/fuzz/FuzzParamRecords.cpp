// Feeds arbitrary bytes to the readers of parameter records: the data item table, the value
// record in each layout, the change record and the parameter info data set. A record that
// loads must save to bytes that load back to the same record; any crash, sanitizer report or
// broken round trip is a finding.
#include "Audio/AudioParamData.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Converters/AudioParamCreators.h"
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/ModuleInit.h"
#include "Core/Object.h"
#include "Core/WriteSeqBuffer.h"
#include "support/Conversions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zel;

namespace {

using test::Bytes;
using test::bytesOf;

// Change records come from within the process, so their group and first element are not
// bounded by the bytes of the record. Changes applied from fuzz input stay small, so that the
// run does not turn into a memory test.
constexpr std::int64_t kMaxAppliedValues = 1 << 16;
constexpr std::int32_t kMaxAppliedGroup = 256;

void consume(CError* error) { destroyError(error); }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The process globals, and the converters that a data set can name:
// "shared::audio.paramcvt.real" and the others.
void buildSharedTree()
{
    initModuleGlobals();
    CObject::initClassInfo(objectClassInfo());
    consume(CApplication::registerCreators(audioParamCreators));
    consume(CApplication::initSharedObject(""));
    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    consume(getSharedRoot()->addChild(audio, "core:object", "audio", false));
    consume(audio->addChild(paramcvt, "core:object", "paramcvt", false));
    const char* const tags[][2] = {
        { "audio:cvt-real", "real" }, { "audio:cvt-text", "text" },       { "audio:cvt-enum", "enum" },
        { "audio:cvt-gain", "gain" }, { "audio:cvt-percent", "percent" }, { "audio:cvt-time", "time" },
    };
    for (const auto& [tag, name] : tags) {
        CObject* converter = nullptr;
        consume(paramcvt->addChild(converter, tag, name, false));
        consume(converter->setAttrString("scale", "0.001", false));
        consume(converter->init());
        consume(converter->initPost());
        consume(converter->initChilds());
    }
}

void readTable(const Bytes& data)
{
    CAudioParamData items;
    CMemoryReader in(data.data(), std::int32_t(data.size()));
    if (CError* error = items.load(in)) {
        consume(error);
        return;
    }
    CWriteSeqBuffer out;
    check(!items.save(out));
}

void readValueRecord(const Bytes& data, const CAudioParamLayout& layout)
{
    CAudioParamStorage storage;
    storage.initLayout(layout);
    CMemoryReader in(data.data(), std::int32_t(data.size()));
    if (CError* error = storage.load(in)) {
        consume(error);
        check(storage.getGroupCount() == 0); // a failed load leaves the values as they were
        return;
    }
    CWriteSeqBuffer first;
    check(!storage.save(first, -1));
    const Bytes saved = bytesOf(first);

    CAudioParamStorage again;
    again.initLayout(layout);
    CMemoryReader back(saved.data(), std::int32_t(saved.size()));
    check(!again.load(back));
    CWriteSeqBuffer second;
    check(!again.save(second, -1));
    check(bytesOf(second) == saved);
}

void readChangeRecord(const Bytes& data)
{
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    CMemoryReader in(data.data(), std::int32_t(data.size()));
    if (CError* error = CAudioParamStorage::loadChange(buffer, in, change, nullptr)) {
        consume(error);
        return;
    }
    if ((std::int64_t(change.first) + change.count) * change.layout.valuesPerElement() > kMaxAppliedValues
        || (change.group != CAudioParamChange::kWholeStorage && change.group >= kMaxAppliedGroup))
        return;
    CAudioParamStorage storage;
    storage.initLayout(change.layout);
    storage.applyChange(change);
    CWriteSeqBuffer out;
    check(!CAudioParamStorage::saveChange(change, out));
    check(!storage.save(out, -1));
}

void readInfo(const Bytes& data)
{
    CAudioParamInfo* info = nullptr;
    CMemoryReader in(data.data(), std::int32_t(data.size()));
    if (CError* error = loadParamInfo(info, in)) {
        consume(error);
        check(!info);
        return;
    }
    CWriteSeqBuffer out;
    check(!info->save(out));
    const Bytes saved = bytesOf(out);
    CAudioParamInfo* copy = nullptr;
    CMemoryReader back(saved.data(), std::int32_t(saved.size()));
    check(!loadParamInfo(copy, back));
    CWriteSeqBuffer again;
    check(!copy->save(again));
    check(bytesOf(again) == saved);
    delete copy;
    delete info;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    buildSharedTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size)
{
    const Bytes data(bytes, bytes + size);
    readTable(data);
    for (const CAudioParamLayout layout : { CAudioParamLayout { 1, kParamDouble, false, false },
                                            CAudioParamLayout { 2, kParamDouble, false, false },
                                            CAudioParamLayout { 1, kParamString, false, false },
                                            CAudioParamLayout { 1, kParamRaw, false, false } })
        readValueRecord(data, layout);
    readChangeRecord(data);
    readInfo(data);
    return 0;
}
