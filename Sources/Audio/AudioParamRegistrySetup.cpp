// The registry object: attributes, banks, membership and the initial program.

#include "Audio/AudioParamRegistry.h"

#include "Core/AppData.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"

namespace zel {

namespace {

// Program 0 without a factory bank, and the suffix of its stored name.
constexpr const char* kDefaultProgramName = ":Default";
// The master registry's member that a new instance starts empty.
constexpr const char* kInstanceNameParam = "instance-name";
// The local app data block with the user's default preset.
constexpr const char* kDefaultPresetData = "default-preset";

// Compares the first prefix.length() characters exactly. A text shorter than the prefix never
// matches.
bool startsWith(const CString& text, const CString& prefix)
{
    return text.length() >= prefix.length() && text.mid(0, std::int32_t(prefix.length())) == prefix;
}

} // namespace

// Splits at the first ':' only, undoing storedName. "id:Piano" gives "id" and "Piano", and "a:b:c"
// gives "a" and "b:c". Without a colon the prefix is empty and the whole text is the name.
void splitPresetName(const CString& stored, CString& prefix, CString& name)
{
    // Names come from files and hosts: look at every character, a zero included.
    for (std::int32_t i = 0; i < std::int32_t(stored.length()); ++i) {
        if (stored.charAt(i) == ':') {
            prefix = stored.mid(0, i);
            name = stored.mid(i + 1);
            return;
        }
    }
    prefix = CString();
    name = stored;
}

CAudioParamRegistry::CAudioParamRegistry() = default;

// The registry owns the enumerated bank, every parked program history, the shadow history and the
// shadow preset.
CAudioParamRegistry::~CAudioParamRegistry()
{
    delete enumeratedBank;
    for (std::int32_t i = 0; i < programHistories.count(); ++i)
        delete programHistories[i];
    delete shadowHistory;
    delete shadowPreset;
}

CObject* CAudioParamRegistry::create() { return new CAudioParamRegistry(); }

// Base init and attributes come first, because the lookups below need the collector and the
// attribute values. An empty attribute leaves its pointer null, and an object at param-undo that
// is not a CAudioParamUndo leaves undo null too.
CError* CAudioParamRegistry::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = readAttributes())
        return addError(error, ZEL_HERE, getFullName());

    CLock lock(*this);
    currentProgram = 0;
    const CString& undoPath = getAttrString("param-undo");
    undo = undoPath.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObjectByPath(undoPath));
    const CString& presetNameName = getAttrString("preset-name-param");
    presetNameParam = presetNameName.isEmpty() ? nullptr : &collector->getParam(presetNameName);
    const CString& groupNamesName = getAttrString("group-names-param");
    groupNamesParam = groupNamesName.isEmpty() ? nullptr : &collector->getParam(groupNamesName);

    if (master) {
        if (CError* error = initMaster())
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (CError* error = initEnumeratedBank())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioParamRegistry::readAttributes()
{
    // Even an empty hierarchy gives ".". offerParam claims names by this prefix, and
    // bindPendingParams strips it: "eq.gain" is stored under "gain".
    prefix = CString::concat(getAttrString("hierarchy"), ".");
    if (CError* error = parseRemaps(getAttrString("def-name-remap")))
        return error;
    master = getAttrBool("is-master");
    enumerated = getAttrBool("is-enumerated");
    elementEnumerated = getAttrBool("is-element-enum");
    id = getAttrString("id");
    globalStorable = getAttrBool("is-global-param-storable");
    defaultPresetLoaded = false;
    if (CError* error = findObjectByAttr(collector, "param-collector", true))
        return error;
    presetNaming = getAttrString("preset-naming");
    return nullptr;
}

// Space-separated "from=to" items, so "a=b c=d" gives two remaps. One item that does not split
// into exactly two parts fails init, and the remaps added before it stay.
CError* CAudioParamRegistry::parseRemaps(const CString& text)
{
    CStringArray items;
    text.split(items, ' ', true, true);
    for (const CString& item : items) {
        CStringArray parts;
        item.split(parts, '=', true, true);
        if (parts.count() != 2)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.", text);
        CAudioParamNameRemap* remap = remaps.add();
        if (!remap)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParamRegistry_init_OutOfMemory No memory for the remapping '%1'.", item);
        remap->from = parts[0];
        remap->to = parts[1];
    }
    return nullptr;
}

CError* CAudioParamRegistry::initMaster()
{
    // Both banks start empty, so a failed load or an absent file leaves the session bank empty for
    // the check below.
    factoryBank.setPresetCount(0);
    sessionBank.setPresetCount(0);
    const CString& file = getAttrString("file");
    if (!file.isEmpty()) {
        // Without its factory bank the instance still works, with one empty program; the user
        // learns why the factory programs are missing.
        if (CError* error = factoryBank.loadFile(file)) {
            showErrorMessage(CProblemLine("The factory bank '%s' could not be loaded; the plug-in starts with one "
                                          "empty program.",
                                          CUtf8Text(file).text()),
                             addError(error, ZEL_HERE, getFullName()));
            factoryBank.setPresetCount(0);
        } else {
            sessionBank.copyFrom(factoryBank);
        }
    }
    factoryBank.name = "Factory ROM";
    sessionBank.name = "Session Bank";
    // Guarantees at least one session program, which restoreFactoryProgram and
    // readStoredDefaultPreset rely on when they index program 0.
    if (sessionBank.getPresetCount() == 0) {
        CAudioPreset* first = sessionBank.addPreset();
        if (!first)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParamRegistry_initMaster_NoMemory No memory for the first program.");
        first->name = CString::concat(id, kDefaultProgramName);
    }
    // Sized after the session bank is final, one slot per program. The stored default then
    // overwrites only program 0.
    resetProgramHistories();
    readStoredDefaultPreset();
    return nullptr;
}

// On success program 0 becomes the stored preset and the flag is set, so applyInitialProgram
// checks it before use. An empty block or a read error leaves program 0 as it was.
void CAudioParamRegistry::readStoredDefaultPreset()
{
    defaultPresetLoaded = false;
    CByteBuffer block;
    appDataLocal.readData(kDefaultPresetData, block, kPresetBlockTag, CAudioPreset::kMaxBlockSize, false);
    if (block.isEmpty())
        return;
    CAudioPreset stored;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    // A damaged stored default is as none: the first program stays the factory's; the log says why.
    if (CError* error = stored.read(reader, getPresetEntryLimit())) {
        showErrorMessage("The stored default preset could not be read; the factory's first program stands in.",
                         addError(error, ZEL_HERE, getFullName()));
        return;
    }
    sessionBank.getPreset(0).copyFrom(stored);
    defaultPresetLoaded = true;
}

// Puts program 0 back to the factory's first program or, without a factory bank, empties it and
// names it id + ":Default".
void CAudioParamRegistry::restoreFactoryProgram()
{
    CAudioPreset& first = sessionBank.getPreset(0);
    if (factoryBank.getPresetCount() > 0) {
        first.copyFrom(factoryBank.getPreset(0));
    } else {
        first.clear();
        first.name = CString::concat(id, kDefaultProgramName);
    }
}

// The bank work runs under the registry lock, which is released before applyInitialProgram takes
// its own.
void CAudioParamRegistry::restartInitialProgram()
{
    if (!master)
        return;
    {
        CLock lock(*this);
        restoreFactoryProgram();
        readStoredDefaultPreset();
    }
    applyInitialProgram();
}

// The histories are owned here and deleted before the slots go. A failed setCount leaves fewer
// slots, and setCurrentProgram then clears the undo history instead of swapping.
void CAudioParamRegistry::resetProgramHistories()
{
    for (std::int32_t i = 0; i < programHistories.count(); ++i)
        delete programHistories[i];
    programHistories.clear();
    // Without memory no program parks a history: the readers check the count.
    (void)programHistories.setCount(sessionBank.getPresetCount());
}

CError* CAudioParamRegistry::initEnumeratedBank()
{
    const CString& storeName = getAttrString("store-name");
    if (!enumerated || storeName.isEmpty())
        return nullptr;
    // A leading '/' picks global app data and is stripped: "/presets" reads "presets" from the
    // global store.
    const bool global = storeName.charAt(0) == '/';
    CAppData& store = globalOrLocalAppData(global);
    CByteBuffer block;
    store.readData(global ? storeName.mid(1) : storeName, block, kAppDataList, CAudioPresetBank::kMaxListBlockSize,
                   false);
    if (block.isEmpty())
        return nullptr;

    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    std::uint32_t count = 0;
    if (CError* error = reader.readU32(count))
        return addError(error, ZEL_HERE);
    // A count of zero keeps no bank. A bank that fails to read is deleted, and the old one stays.
    if (count < 1)
        return nullptr;
    auto* bank = new CAudioPresetBank();
    if (CError* error = bank->read(reader)) {
        delete bank;
        return addError(error, ZEL_HERE);
    }
    delete enumeratedBank;
    enumeratedBank = bank;
    return nullptr;
}

CError* CAudioParamRegistry::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The listener is keyed to the preset-name parameter, so its edits queue the deferred rename.
    if (presetNameParam) {
        nameListener.owner = this;
        nameListener.setNotifier(collector, CAudioParamUpdate::keyOf(*presetNameParam));
    }
    collector->addRegistry(this);
    return nullptr;
}

void CAudioParamRegistry::detachListeners()
{
    if (collector) {
        // Pending parameters are bound first, so that every one that offerParam gave
        // addPresetNameRegistry, bound yet or not, has it removed here.
        if (presetNameParam && !master && !enumerated) {
            std::lock_guard<std::recursive_mutex> guard(mapMutex);
            bindPendingParams();
            for (auto& node : params) {
                if (node.value != presetNameParam)
                    node.value->removePresetNameRegistry(this);
            }
        }
        nameListener.setNotifier(nullptr);
        // A rename queued by an edit must not run once the registry goes.
        collector->cancelDeferredTask(&nameListener);
        collector->removeRegistry(this);
    }
    CObject::detachListeners();
}

bool CAudioParamRegistry::offerParam(const CString& fullName, CAudioParam& param)
{
    // Only names strictly longer than the prefix are claimed: "eq." itself is not, "eq.gain" is.
    if (fullName.length() <= prefix.length() || !startsWith(fullName, prefix))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(pendingMutex);
        // Without memory the parameter stays outside the registry, as one it does not cover.
        if (!pending.add(&param))
            return false;
    }
    if (presetNameParam && !enumerated && !master && &param != presetNameParam)
        param.addPresetNameRegistry(this);
    return true;
}

// The pending list is taken out under pendingMutex and then the lock is let go, so the map is
// filled without holding it. Walking backwards means that, for a repeated key, the earliest
// offered parameter is written last and stays.
void CAudioParamRegistry::bindPendingParams()
{
    CCountedArray<CAudioParam*> taken;
    {
        std::lock_guard<std::recursive_mutex> guard(pendingMutex);
        if (pending.isEmpty())
            return;
        // Without memory the parameters stay pending: the next transfer binds them.
        if (!taken.assign(pending.data(), pending.count()))
            return;
        pending.release();
    }
    const std::int32_t skip = std::int32_t(prefix.length());
    for (std::int32_t i = taken.count() - 1; i >= 0; --i)
        params[taken[i]->getFullName().mid(skip)] = taken[i];
}

void CAudioParamRegistry::applyInitialProgram()
{
    if (!master)
        return;
    CLock lock(*this);
    if (defaultPresetLoaded) {
        // A damaged stored default is refused whole: program 0 stays as the factory made it.
        if (CError* damage = checkEntries(sessionBank.getPreset(0).entries, true)) {
            showErrorMessage("The stored default preset holds a value the plug-in cannot use; the factory's first "
                             "program stands in.",
                             damage);
            restoreFactoryProgram();
            defaultPresetLoaded = false;
        }
    }
    // Program 0 is applied twice with opposite flags: first as current values, then as the values
    // a reset returns to.
    const CEntries& entries = sessionBank.getPreset(0).entries;
    showErrorMessage(kNotAppliedWhole,
                     applyEntries(entries, false, true, nullptr, CAudioParam::kAllGroups, CAudioParam::kAllElements, false));
    // The stored values of program 0 are what a reset returns to.
    showErrorMessage("The values a reset returns to could not all be set; some parameters reset to the factory's.",
                     applyEntries(entries, true, false, nullptr, CAudioParam::kAllGroups, CAudioParam::kAllElements, false));
    // The instance name is emptied only when program 0 is the factory's; a stored default keeps
    // its own.
    if (!defaultPresetLoaded)
        collector->getParam(CString::concat(prefix, kInstanceNameParam)).resetToDefault(0, 0, nullptr, nullptr, false);
}

} // namespace zel
