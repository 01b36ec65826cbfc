#pragma once

#include "Core/CheckedObject.h"

#include <cstdint>

namespace zel {

class CByteBuffer;
class CError;
class CInputStream;
class COutputStream;
class CString;

// The base of objects that load and save themselves as one byte image (image sets, fonts).
// A derived class defines the image format through read and write; the base offers the
// ready-made ways to load and save it. One thread at a time.
class CDataSet : public CCheckedObject {
public:
    // The kind as a four-character code, its first character in the lowest byte.
    virtual std::uint32_t getTypeId() const = 0;
    // Replaces the contents by the image read from the stream.
    [[nodiscard]] virtual CError* read(CInputStream& stream) = 0;
    [[nodiscard]] virtual CError* write(COutputStream& stream) = 0;

    // From the embedded resource of that name, else the file of that name.
    [[nodiscard]] CError* loadFromResource(const CString& name);
    // From the bytes of a buffer, which must not change during the call.
    [[nodiscard]] CError* loadFromMemory(const CByteBuffer& data);
    // Writes the image to the file, replacing it as a whole once the image is complete.
    [[nodiscard]] CError* saveToFile(const CString& path);
    // Replaces data's contents by the image; on failure data is untouched.
    [[nodiscard]] CError* saveToBuffer(CByteBuffer& data);
};

} // namespace zel
