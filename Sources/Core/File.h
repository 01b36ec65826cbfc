#pragma once

#include "Core/CheckedObject.h"
#include "Core/Stream.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

// The file part of the file readers and writers: a POSIX descriptor and the path it was
// opened by (backslashes turned into slashes; messages name the file by it). Each read,
// write or seek is one system call: put a COutputBufStream in front for many small writes.
// One thread at a time; the whole-file lock keeps other processes out, not other
// descriptors of this process.
class CFileBase : public virtual CPosStream {
public:
    CFileBase() noexcept = default;
    // Closes; an error of that close is logged and dropped.
    ~CFileBase() override;
    CFileBase(const CFileBase&) = delete;
    CFileBase& operator=(const CFileBase&) = delete;

    [[nodiscard]] CError* getPosition(std::int64_t* position) override;
    [[nodiscard]] CError* setPosition(std::int64_t position) override;
    // The file's length; the position does not change.
    [[nodiscard]] CError* getSize(std::int64_t* size) override;

    // Takes the whole-file lock. timeoutMs 0: one attempt, *locked tells the outcome. Below 0:
    // attempts until it is taken. Above 0: attempts until that many milliseconds have passed,
    // then fails. Between attempts it sleeps sleepMs, or yields when sleepMs is 0 or less.
    [[nodiscard]] CError* lock(bool* locked, std::int32_t timeoutMs, std::int32_t sleepMs);
    // Cuts the file at the current position; the file must be writable.
    [[nodiscard]] CError* truncate();
    // Takes over another object's open, writable file with its lock and path (closing a file
    // this object held) and moves to offset 0. The other object is left closed.
    [[nodiscard]] CError* inherit(CFileBase& other);
    // Releases the lock and closes the descriptor. The standard streams are only forgotten,
    // never closed, so that the process's own input and output stay intact.
    [[nodiscard]] virtual CError* close();

    bool isOpen() const noexcept { return descriptor >= 0; }
    bool isLocked() const noexcept { return locked; }
    const CString& getPath() const noexcept { return path; }

protected:
    // Turns backslashes into slashes.
    static CString normalisePath(const CString& name);
    [[nodiscard]] CError* tryLock(bool* taken);

    std::int32_t descriptor = -1;
    CString path;
    bool writable = false;
    bool locked = false;
};

// A file as an input stream.
class CFileReader : public CCheckedObject, public CPosInputStream, public CFileBase {
public:
    using CInputStream::read;

    CFileReader() noexcept = default;

    // Closes, then opens for reading, and for writing too when writable (creating the file
    // then when missing, with permissions 0644). "*" stands for the standard input.
    [[nodiscard]] CError* open(const CString& name, bool writable);

    // Moves forward; past the end is no error. Counts below 1 do nothing.
    [[nodiscard]] CError* skip(std::int32_t count) override;
    [[nodiscard]] CError* read(void* buffer, std::int32_t count) override;
    // *count becomes the number of bytes read, 0 at the end of the file.
    [[nodiscard]] CError* read(void* buffer, std::int32_t* count) override;
};

// A file as an output stream. Besides writing a file in place, it can replace a file as a
// whole: openReplacing writes into a new file beside the target and commit renames it over
// the target, so that the target holds either its old or its new contents, never a part;
// closing without commit throws the new file away.
class CFileWriter : public CCheckedObject, public CPosOutputStream, public CFileBase {
public:
    CFileWriter() noexcept = default;
    ~CFileWriter() override;

    // Closes, then opens for writing, creating the file when missing (permissions 0644):
    // appending (every write goes to the end) or rewriting (the file is emptied).
    // "*" stands for the standard output, "*e" for the standard error.
    [[nodiscard]] CError* open(const CString& name, bool append);
    // Closes, then opens a new temporary file in the target's folder for a whole new version
    // of the target, with the target's owner (as far as the process may set it) and
    // permissions. A link is followed; a target that exists and is not a regular file is an
    // error.
    [[nodiscard]] CError* openReplacing(const CString& name);
    // Forces the new version to the storage device, closes it and renames it over the target.
    // On failure the target is untouched and the new version is removed.
    [[nodiscard]] CError* commit();

    [[nodiscard]] CError* write(const void* data, std::int32_t count) override;
    // Forces the data written to the storage device.
    [[nodiscard]] CError* flush();
    // Also throws away an uncommitted new version.
    [[nodiscard]] CError* close() override;

private:
    CString replaceTarget; // the file that commit replaces, as its messages name it
    // The system paths of the new version (empty unless replacing) and of the target, settled
    // when the new version is opened, so that neither commit nor a cleanup needs memory.
    CByteBuffer temporaryFile;
    CByteBuffer targetFile;
};

} // namespace zel
