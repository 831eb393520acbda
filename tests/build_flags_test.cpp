// What the tests' own build says of its flags: the runtime assertions of
// src/ are off in an optimised release build (NDEBUG, so that they cost
// nothing there), and a sanitizer build checks the standard library's
// preconditions too (_GLIBCXX_ASSERTIONS), as the asan preset asks.
#include <gtest/gtest.h>

#include <string_view>

#ifndef HEXTAB_BUILD_TYPE
#define HEXTAB_BUILD_TYPE ""
#endif

#if defined(__SANITIZE_ADDRESS__)
#define HEXTAB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEXTAB_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

TEST(BuildFlags, AReleaseBuildHasNoAssertions) {
  if (std::string_view(HEXTAB_BUILD_TYPE) != "Release") GTEST_SKIP() << "not a release build";
#ifndef NDEBUG
  FAIL() << "a release build without NDEBUG: the assertions of src/ run in it";
#endif
}

TEST(BuildFlags, ASanitizerBuildChecksTheStandardLibrary) {
#ifndef HEXTAB_ADDRESS_SANITIZER
  GTEST_SKIP() << "not a sanitizer build";
#elif !defined(_GLIBCXX_ASSERTIONS)
  FAIL() << "a sanitizer build without _GLIBCXX_ASSERTIONS";
#endif
}

}  // namespace
