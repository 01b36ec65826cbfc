// The test programs' main: GoogleTest's own, except that a run that skipped tests and failed
// none ends with ZEL_SKIPPED_EXIT_CODE (tests/CMakeLists.txt), which CTest reports as skipped
// (SKIP_RETURN_CODE) rather than as passed. A failure still ends the run as failed.

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const int failed = RUN_ALL_TESTS())
        return failed;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? ZEL_SKIPPED_EXIT_CODE : 0;
}
