#include "FileIo.h"

#include "SourceError.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zeltools {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CSourceError(path.string(), 0, std::string("cannot open: ") + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file sets failbit, not badbit, so only a real read error lands here.
    if (in.bad())
        throw CSourceError(path.string(), 0, "cannot read");
    return bytes;
}

void writeFileReplacing(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        // Closed explicitly so that a failed flush shows in the stream state before the check; the
        // temporary is then removed so no stray file stays beside the target.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw CSourceError(path.string(), 0, "cannot write");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw CSourceError(path.string(), 0, "cannot replace: " + error.message());
    }
}

} // namespace zeltools
