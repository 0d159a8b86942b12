/*
 * Pulls the member names and types of two TypeScript interfaces out of the page's wire file with a
 * small hand-written scanner. read_wire_names() loads the file, wire_names() asks for each
 * interface in turn and checks the commands, and interface_members() finds the opening line and
 * starts a BodyReader just after it. The reader moves one index, at_, forward through the text.
 * Its errors carry the line at that index and gain the interface and file names on the way up.
 */
#include "support/wire_names.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "support/tree_paths.hpp"
#include "utils/files/file_read.hpp"

namespace pelmora::testing {
namespace {

constexpr std::size_t kWireFileLimit = 1 << 20;

// The cast keeps isalpha defined for bytes above 0x7f, which can be negative as plain char.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Reads one interface body, member by member, from just after its "{".
class BodyReader {
 public:
  // `at` is an offset into the whole source, not the start of a cut-out piece, so failure() can
  // count lines from the top.
  BodyReader(std::string_view source, std::size_t at) : s_(source), at_(at) {}

  Result<std::vector<WireMember>> members() {
    std::vector<WireMember> out;
    std::set<std::string> seen;
    for (;;) {
      if (auto skipped = skip_blanks_and_comments(); !skipped) return err(std::move(skipped).error());
      if (at_ >= s_.size()) return failure("the interface has no closing \"}\"");
      if (s_[at_] == '}') break;
      PELMORA_TRY(WireMember member, read_member());
      if (!seen.insert(member.name).second) return failure("\"" + member.name + "\" is declared twice");
      out.push_back(std::move(member));
    }
    if (out.empty()) return failure("the interface declares no members");
    return out;
  }

 private:
  Result<WireMember> read_member() {
    WireMember member;
    PELMORA_TRY(member.name, read_key());
    skip_spaces();
    // Optional members (`name?:`) and methods (`name(`) are turned down here, since the colon must
    // come next.
    if (at_ >= s_.size() || s_[at_] != ':') return failure("expected \":\" after \"" + member.name + "\"");
    ++at_;
    PELMORA_TRY(member.type, read_type());
    if (member.type.empty()) return failure("\"" + member.name + "\" has no type");
    return member;
  }

  // A bare name or a double-quoted one; optional members, methods and index
  // signatures have no place in these interfaces.
  Result<std::string> read_key() {
    const std::size_t start = at_;
    if (s_[at_] == '"') {
      // Stops at a quote, a backslash or a line break, whichever comes first, and only the quote
      // is accepted, so escapes are errors. For "plugin:x" with start 0, end is 9 and the name is
      // the 8 characters from index 1.
      const std::size_t end = s_.find_first_of("\"\\\n", at_ + 1);
      if (end == std::string_view::npos || s_[end] != '"') return failure("unrecognised quoted name");
      at_ = end + 1;
      if (end == start + 1) return failure("an empty quoted name");
      return std::string(s_.substr(start + 1, end - start - 1));
    }
    if (!is_name_start(s_[at_])) return failure("unrecognised member");
    while (at_ < s_.size() && is_name_char(s_[at_])) ++at_;
    return std::string(s_.substr(start, at_ - start));
  }

  // Up to the ";" that ends the member, outside every bracket, string and comment.
  Result<std::string> read_type() {
    std::string type;
    // Brackets not yet closed, innermost last. While one is pending, a semicolon belongs to the
    // type, as in `{ a: string; b: number }`, and does not end the member.
    std::vector<char> open;
    auto add = [&type](char c) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!type.empty() && type.back() != ' ') type += ' ';
      } else {
        type += c;
      }
    };
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '/' && at_ + 1 < s_.size() && (s_[at_ + 1] == '/' || s_[at_ + 1] == '*')) {
        if (auto skipped = skip_comment(); !skipped) return err(std::move(skipped).error());
        // A comment counts as one blank, so the words on either side of it do not run together.
        add(' ');
        continue;
      }
      if (c == '"' || c == '\'' || c == '`') {
        const std::size_t end = s_.find(c, at_ + 1);
        if (end == std::string_view::npos) return failure("an unterminated string");
        // Appended directly, not through add(), so white space inside a string keeps its exact
        // form; brackets and semicolons in it are not counted either.
        for (std::size_t i = at_; i <= end; ++i) type += s_[i];
        at_ = end + 1;
        continue;
      }
      // Taken as a pair, so that the `>` of a function type's arrow is not matched against an open
      // `<`.
      if (c == '=' && at_ + 1 < s_.size() && s_[at_ + 1] == '>') {
        type += "=>";
        at_ += 2;
        continue;
      }
      if (c == ';' && open.empty()) {
        ++at_;
        while (!type.empty() && type.back() == ' ') type.pop_back();
        return type;
      }
      if (c == '{' || c == '[' || c == '(' || c == '<') open.push_back(c);
      if (c == '}' || c == ']' || c == ')' || c == '>') {
        static constexpr std::string_view kPairs = "{}[]()<>";
        // Each closer sits right after its opener in kPairs: `]` is at index 3, so its opener is
        // kPairs[2], `[`.
        const char opener = kPairs[kPairs.find(c) - 1];
        if (open.empty() || open.back() != opener) return failure(std::string("an unmatched \"") + c + "\"");
        open.pop_back();
      }
      add(c);
      ++at_;
    }
    return failure("a member without its closing \";\"");
  }

  void skip_spaces() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }

  Status<> skip_blanks_and_comments() {
    for (;;) {
      skip_spaces();
      if (at_ + 1 >= s_.size() || s_[at_] != '/' || (s_[at_ + 1] != '/' && s_[at_ + 1] != '*')) return {};
      if (auto skipped = skip_comment(); !skipped) return skipped;
    }
  }

  // At "//" or "/*".
  Status<> skip_comment() {
    if (s_[at_ + 1] == '/') {
      const std::size_t end = s_.find('\n', at_);
      at_ = end == std::string_view::npos ? s_.size() : end;
      return {};
    }
    const std::size_t end = s_.find("*/", at_ + 2);
    if (end == std::string_view::npos) return failure("an unterminated comment");
    at_ = end + 2;
    return {};
  }

  Err<std::string> failure(const std::string& what) const {
    const std::size_t upto = std::min(at_, s_.size());
    const auto line = 1 + std::count(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(upto), '\n');
    return err("line " + std::to_string(line) + ": " + what);
  }

  std::string_view s_;
  std::size_t at_;
};

// `save_all2` passes; `saveAll`, `_save` and an empty name do not.
bool is_snake_case(std::string_view name) {
  if (name.empty() || !std::islower(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
  });
}

}  // namespace

Result<std::vector<WireMember>> interface_members(std::string_view source, std::string_view name) {
  const std::string opening = "export interface " + std::string(name) + " {";
  std::size_t found = std::string_view::npos;
  for (std::size_t at = 0; at < source.size();) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    // The whole line must match, so indentation, a trailing blank or a carriage return before the
    // line break makes it a different line. The scan goes on after a match to find a second one.
    if (source.substr(at, end - at) == opening) {
      if (found != std::string_view::npos) return err("\"" + opening + "\" appears twice");
      found = at + opening.size();
    }
    // On a last line without a line break, end is source.size(), so at becomes one more and the
    // loop ends.
    at = end + 1;
  }
  if (found == std::string_view::npos) return err("no line \"" + opening + "\"");
  auto members = BodyReader(source, found).members();
  if (!members) return err("interface " + std::string(name) + ", " + std::move(members).error());
  return members;
}

Result<WireNames> wire_names(std::string_view source) {
  WireNames names;
  PELMORA_TRY(std::vector<WireMember> commands, interface_members(source, "Commands"));
  for (auto& command : commands) {
    // Set aside before the snake_case check, which the colon would fail.
    if (command.name.starts_with("plugin:")) continue;
    if (!is_snake_case(command.name)) return err("command \"" + command.name + "\" is no snake_case name");
    names.commands.push_back(std::move(command));
  }
  // interface_members() already refuses an empty interface; this catches one that the filter above
  // has emptied.
  if (names.commands.empty()) return err("interface Commands holds only plug-in calls");
  PELMORA_TRY(names.events, interface_members(source, "Events"));
  return names;
}

std::filesystem::path wire_file() { return std::filesystem::path(PELMORA_SOURCE_DIR) / "web/app/src/bridge/wire.ts"; }

Result<WireNames> read_wire_names() {
  auto text = read_file_bytes(wire_file(), kWireFileLimit);
  if (!text) return err(wire_file().string() + ": " + std::move(text).error());
  auto names = wire_names(*text);
  if (!names) return err(wire_file().string() + ": " + std::move(names).error());
  return names;
}

}  // namespace pelmora::testing
