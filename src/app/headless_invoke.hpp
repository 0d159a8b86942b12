#pragma once
#include <string>
#include <vector>

namespace pelmora::app {

// `pelmora --invoke <command> '<json object>' [<command> '<json object>' ...]`:
// runs commands through the real dispatcher without a window, each after the
// previous one answered, in one process (what one opens, the next finds open).
// One command: its JSON result on standard output (exit 0) or its rejection text
// on standard error (exit 1). Several: one line per answer on standard output,
// {"ok":<result>} or {"error":"<text>"}, and exit 0 once all answered. Events go
// to standard error.
int run_headless_invoke(const std::vector<std::string>& words);

}  // namespace pelmora::app
