// The CLAP tests' main: the libraries are closed (deinit, dlclose) after the last test and before the
// process exits, while their own static objects still exist.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    kestrune::claptest::closeSharedLibraries();
    return result;
}
