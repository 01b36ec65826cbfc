/*
 * Keeps a file-backed table that maps names to stable numbers, plus process-wide benchmark
 * counters. open() empties the maps, then opens and locks the file and parses it through
 * readEntries(), which feeds each line to enter(). getId() and enter() keep nameToId, idToName and
 * lastId in step, and save() writes idToName back. The benchmark functions share the global
 * benchTimers array: addBenchCall() updates it without locks from any thread, clearBenchTimers()
 * zeroes it, and reportBenchTimers() drains it into the log.
 */
#include "Core/Profiler.h"

#include "Core/Error.h"
#include "Core/File.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/TextReader.h"
#include "Core/TextWriter.h"

namespace zel {

CProfilerList::CProfilerList(const CString& path_) : path(path_) {}

CProfilerList::~CProfilerList() { delete file; }

CError* CProfilerList::open(std::int32_t lockTimeoutMs)
{
    // A reopen starts from an empty table, so no entries survive from an earlier open; lastId of
    // -1 makes the first new name get 0.
    nameToId.clear();
    idToName.clear();
    lastId = -1;
    // Releases any file that an earlier open kept locked.
    delete file;
    file = new CFileReader;
    if (!file)
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CProfilerList_open_NoMemory Out of memory.");

    if (CError* error = file->open(path, true))
        return addError(error, ZEL_HERE);
    bool locked = false;
    // A timeout is not returned as an error; it leaves locked false, which is handled below.
    if (CError* error = file->lock(&locked, lockTimeoutMs, 10))
        return addError(error, ZEL_HERE);
    if (!locked) {
        // The file is dropped before reporting, so file is null and a later save() rewrites by
        // path; a close error is reported instead of the lock message.
        CError* error = file->close();
        delete file;
        file = nullptr;
        if (error)
            return addError(error, ZEL_HERE);
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CProfilerList_open File was not locked.");
    }

    if (CError* error = readEntries())
        return addError(error, ZEL_HERE);
    // A timeout of 0 or more keeps the file open and locked, so that save() writes into it.
    if (lockTimeoutMs >= 0)
        return nullptr;

    CError* error = file->close();
    delete file;
    file = nullptr;
    return error ? addError(error, ZEL_HERE) : nullptr;
}

// Lines of ";"-separated fields: the number, the name, and fields that are ignored.
CError* CProfilerList::readEntries()
{
    CTextReader reader;
    if (CError* error = reader.open(*file, false, CTextReader::kUtf8))
        return addError(error, ZEL_HERE);
    reader.setLineFeedFlags(false, false);

    CString field;
    CString name;
    std::int32_t id = 0;
    std::int32_t fieldIndex = 0;
    bool lineHasField = false;
    for (;;) {
        // A value of 0 ends the input and finishes the last line, even one without a final
        // newline.
        const std::int32_t c = reader.readRawChar();
        if (c != ';' && c != '\n' && c != 0) {
            field.appendCodePoint(std::uint32_t(c));
            continue;
        }
        // A line counts only if it has a separator or a non-empty field, so blank lines add
        // nothing; "7" alone still enters number 7 with an empty name.
        lineHasField = lineHasField || c == ';' || !field.isEmpty();
        if (fieldIndex == 0)
            id = field.toInt(0);
        else if (fieldIndex == 1)
            name = field;
        ++fieldIndex;
        field = CString();
        // After ';' the next field starts; at a line end or at 0 the finished line is entered and
        // the state reset.
        if (c == ';')
            continue;
        if (lineHasField)
            enter(name, id);
        name = CString();
        id = 0;
        fieldIndex = 0;
        lineHasField = false;
        if (c == 0)
            return nullptr;
    }
}

// A name read again takes the new number; the old number keeps naming it.
void CProfilerList::enter(const CString& name, std::int32_t id)
{
    auto* node = nameToId.findOrInsert(name);
    node->value = id;
    // idToName points at the key stored inside nameToId, so each number's name lives as long as
    // that map entry.
    idToName[id] = &node->key;
    if (id > lastId)
        lastId = id;
}

std::int32_t CProfilerList::getId(const CString& name)
{
    if (const auto* node = nameToId.find(name))
        return node->value;
    // A new name gets one above the highest number seen, so numbers read from the file are not
    // reused; on an empty table the first name gets 0.
    enter(name, lastId + 1);
    return lastId;
}

CError* CProfilerList::save()
{
    CTextWriter writer;
    // With a kept file the writer continues on that locked handle; otherwise it opens the path
    // itself.
    if (CError* error = file ? writer.openInherit(*file) : writer.open(path))
        return addError(error, ZEL_HERE);
    for (const auto& entry : idToName)
        if (CError* error = writer.writeString(CString::fromInt(entry.key) + ";" + *entry.value, true))
            return addError(error, ZEL_HERE);
    if (CError* error = writer.close(true))
        return addError(error, ZEL_HERE);
    return nullptr;
}

constinit CBenchTimer benchTimers[kBenchTimerCount];

void addBenchCall(std::int32_t index, std::uint64_t ticks) noexcept
{
    CBenchTimer& timer = benchTimers[index];
    // Relaxed order is enough because the counters are independent statistics, not a signal to
    // other memory.
    timer.calls.fetch_add(1, std::memory_order_relaxed);
    timer.totalTicks.fetch_add(ticks, std::memory_order_relaxed);
    std::uint64_t peak = timer.peakTicks.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least ticks; with a stored 900 and ticks of 700 it does not run at all.
    while (ticks > peak && !timer.peakTicks.compare_exchange_weak(peak, ticks, std::memory_order_relaxed)) {
    }
}

void clearBenchTimers() noexcept
{
    for (CBenchTimer& timer : benchTimers) {
        timer.calls = 0;
        timer.totalTicks = 0;
        timer.peakTicks = 0;
    }
}

void reportBenchTimers()
{
    constexpr double kTicksPerSecond = 3.5e9;
    for (std::int32_t i = kBenchTimerCount - 1; i >= 0; --i) {
        CBenchTimer& timer = benchTimers[i];
        // exchange reads and zeroes in one step, so calls that other threads add during the report
        // go to the next report.
        const double calls = double(timer.calls.exchange(0));
        const double ticks = double(timer.totalTicks.exchange(0));
        const double peak = double(timer.peakTicks.exchange(0));
        if (calls == 0)
            continue;
        // For example, 7e9 ticks give 2000 msec.
        const double msec = ticks / kTicksPerSecond * 1000;
        logFormatted("BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk", i, msec, calls,
                     msec / calls, ticks / calls, peak);
    }
}

} // namespace zel
