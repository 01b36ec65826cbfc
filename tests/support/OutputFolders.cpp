// The folders where a test program leaves its pictures. Each program names its own, so this
// file is compiled into every program instead of into the support shared between them.
#include "support/OutputFolders.h"

#include <filesystem>
#include <system_error>

namespace zel::test {
namespace {

[[maybe_unused]] std::string madeFolder(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace

#ifdef ZEL_TEST_PICTURES
std::string pictureFolder()
{
    return madeFolder(ZEL_TEST_PICTURES) + "/";
}
#endif

#ifdef ZEL_WINDOW_TEST_OUTPUT
std::string windowTestOutputFolder()
{
    return madeFolder(ZEL_WINDOW_TEST_OUTPUT);
}
#endif

} // namespace zel::test
