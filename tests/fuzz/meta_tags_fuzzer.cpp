// Meta-tag extraction from a share page: the first line names the tag, the rest is the page.
#include "core/links/meta_tags.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  auto [tag, page] = fuzz::first_line_and_rest(fuzz::as_text(data, size));
  (void)core::links::extract_meta_content(page, tag.empty() ? std::string_view("og:title") : tag);
  (void)core::links::extract_meta_content(page, "description");
  return 0;
}
