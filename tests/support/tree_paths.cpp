/*
 * Turns path macros supplied by the build into constants that other tests link against. The header
 * must stay included: its extern declarations give these const pointers external linkage, which
 * constants at namespace scope otherwise lack.
 */
#include "support/tree_paths.hpp"

namespace pelmora::testing::tree_paths {

const char* const executable = PELMORA_TREE_EXECUTABLE;
const char* const driven_executable = PELMORA_TREE_DRIVEN_EXECUTABLE;
const char* const shell_test_executable = PELMORA_TREE_SHELL_TEST_EXECUTABLE;
const char* const fixture_pages_executable = PELMORA_TREE_FIXTURE_PAGES_EXECUTABLE;
const char* const fixtures_dir = PELMORA_TREE_FIXTURES_DIR;
const char* const cxx_compiler = PELMORA_TREE_CXX_COMPILER;
const char* const source_dir = PELMORA_TREE_SOURCE_DIR;
const char* const source_include_dir = PELMORA_TREE_SOURCE_INCLUDE_DIR;
const char* const build_dir = PELMORA_TREE_BUILD_DIR;
const char* const test_models_dir = PELMORA_TREE_TEST_MODELS_DIR;

}  // namespace pelmora::testing::tree_paths
