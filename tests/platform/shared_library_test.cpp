// SPDX-License-Identifier: MIT
#include "platform/shared_library.h"

#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quaylot {
namespace {

// Whether a file whose name holds `name` is mapped into this process.
bool Mapped(const std::string& name) {
  // The kernel lists each mapping with the path of its file, and find matches part of a name, so
  // "libz.so" also matches "libz.so.1".
  return testing::ReadFileBytes("/proc/self/maps").find(name) != std::string::npos;
}

TEST(SharedLibraryTest, GivesTypedFunctionsAndUnloadsWhenItGoes) {
  // Were it mapped already, the last check could not show that the object's end unloads it.
  ASSERT_FALSE(Mapped("libz.so")) << "nothing in these tests links zlib";
  {
    // The inner block ends this object's life before the mapping is looked up again.
    const SharedLibrary zlib("libz.so.1");
    ASSERT_TRUE(zlib.Loaded()) << zlib.Problem();
    EXPECT_EQ(zlib.Problem(), "");
    EXPECT_TRUE(Mapped("libz.so"));
    const auto version = zlib.Function<const char* (*)()>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
    EXPECT_EQ(zlib.Function<void (*)()>("no_such_function"), nullptr);
  }
  EXPECT_FALSE(Mapped("libz.so"));
}

TEST(SharedLibraryTest, SaysWhyALibraryDidNotLoad) {
  const testing::TempDir dir;
  dir.Write("libtext.so", "not a library\n");
  // Two ways to fail: a name that is not found, and a file that exists but holds plain text.
  for (const std::string& name : {std::string("libquaylot-no-such-library.so.0"), dir.Path("libtext.so")}) {
    const SharedLibrary library(name);
    EXPECT_FALSE(library.Loaded()) << name;
    EXPECT_NE(library.Problem().find(name), std::string::npos) << library.Problem();
    EXPECT_EQ(library.Function<void (*)()>("anything"), nullptr);
  }
}

}  // namespace
}  // namespace quaylot
