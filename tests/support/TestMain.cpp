// The test programs' main: GoogleTest's own, except that a run that skipped its tests and
// passed none (a suite of the X11 tests without an X server, say) ends with
// ZEL_SKIPPED_EXIT_CODE (tests/CMakeLists.txt), which CTest reports as skipped (SKIP_RETURN_CODE)
// rather than as passed. A run that passed tests and skipped a few (those a sanitizer build
// cannot watch the heap for) passed what it checked, and names its skips in its output. A
// failure still ends the run as failed.

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const int failed = RUN_ALL_TESTS())
        return failed;
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    return run.skipped_test_count() > 0 && run.successful_test_count() == 0 ? ZEL_SKIPPED_EXIT_CODE : 0;
}
