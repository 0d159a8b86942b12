#pragma once
// Helpers for tests that drive the real front end in the window.
#include <string>

#include "support/desktop_session.hpp"

namespace pelmora::testing {

// Records the terms as accepted in the page's storage and reloads, so that no terms
// dialog covers the shell; returns once the shell shows its start view.
void open_shell_without_terms_dialog(ShellProcess& app);

// An async function body that polls `check` (an expression) every 20 ms, for up to
// a minute, and returns its first truthy value, else null.
std::string poll_page(const std::string& check);

}  // namespace pelmora::testing
