#pragma once
// Where this checkout's tree and build lie, and the programs built there. Only
// tree_paths.cpp is compiled with those paths, so every other test object is the same
// in every checkout and the compiler cache serves it to a fresh clone.

namespace pelmora::testing::tree_paths {

extern const char* const executable;             // pelmora
extern const char* const driven_executable;      // pelmora-driven
extern const char* const shell_test_executable;  // pelmora-driven without resources beside it
extern const char* const fixture_pages_executable;
extern const char* const fixtures_dir;
extern const char* const cxx_compiler;
extern const char* const source_dir;
extern const char* const source_include_dir;
extern const char* const build_dir;
extern const char* const test_models_dir;

}  // namespace pelmora::testing::tree_paths

#define PELMORA_EXECUTABLE (::pelmora::testing::tree_paths::executable)
#define PELMORA_DRIVEN_EXECUTABLE (::pelmora::testing::tree_paths::driven_executable)
#define PELMORA_SHELL_TEST_EXECUTABLE (::pelmora::testing::tree_paths::shell_test_executable)
#define PELMORA_FIXTURE_PAGES_EXECUTABLE (::pelmora::testing::tree_paths::fixture_pages_executable)
#define PELMORA_FIXTURES_DIR (::pelmora::testing::tree_paths::fixtures_dir)
#define PELMORA_CXX_COMPILER (::pelmora::testing::tree_paths::cxx_compiler)
#define PELMORA_SOURCE_DIR (::pelmora::testing::tree_paths::source_dir)
#define PELMORA_SOURCE_INCLUDE_DIR (::pelmora::testing::tree_paths::source_include_dir)
#define PELMORA_BUILD_DIR (::pelmora::testing::tree_paths::build_dir)
#define PELMORA_TEST_MODELS_DIR (::pelmora::testing::tree_paths::test_models_dir)
