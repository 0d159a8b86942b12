#include "support/shell_page.hpp"

#include <stdexcept>

namespace pelmora::testing {

std::string poll_page(const std::string& check) {
  return "for (const end = Date.now() + 60000; Date.now() < end;) { const v = (" + check +
         "); if (v) return v; await new Promise((r) => setTimeout(r, 20)); } return null;";
}

void open_shell_without_terms_dialog(ShellProcess& app) {
  // The old document carries a mark; the reloaded one does not.
  app.send(Json{{"eval", R"JS(window.__beforeReload = true; localStorage.setItem("agreement_accepted", "true");
                              location.reload();)JS"}});
  const std::string shown = poll_page(
      R"JS(!window.__beforeReload && document.querySelector("nav [aria-current='page']") &&
           !document.querySelector("[role='dialog']"))JS");
  for (int attempt = 0; attempt < 20; ++attempt) {
    try {
      if (app.eval(shown) == true) return;
      break;  // the poll ran out of time
    } catch (const std::exception&) {
      // The evaluation met the reload; ask the new document.
    }
  }
  throw std::runtime_error("the shell did not show without the terms dialog");
}

}  // namespace pelmora::testing
