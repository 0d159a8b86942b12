#pragma once
// Decodes one command's arguments, key by key, in the command's declared order.
// Every failure is already the full rejection text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/command_call.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora::ipc {

std::string invalid_args_prefix(std::string_view key, std::string_view command);

class ArgReader {
 public:
  explicit ArgReader(const calls::CommandCall& call) : command_(call.command), call_(call) {}

  // Required argument of any decodable kind.
  template <class T>
  Result<T> required(std::string_view key) const {
    const Json* member = nullptr;
    if (auto failure = locate(key, member)) return err(std::move(*failure));
    if (!member) return err(missing_key(key));
    return wrap(key, ValueDecoder<T>::decode(*member));
  }

  // Optional argument: absent or null gives no value.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    const Json* member = nullptr;
    if (auto failure = locate(key, member)) return err(std::move(*failure));
    if (!member) return std::optional<T>{};
    return wrap(key, ValueDecoder<std::optional<T>>::decode(*member));
  }

  Result<std::string> text(std::string_view key) const { return required<std::string>(key); }
  Result<std::optional<std::string>> optional_text(std::string_view key) const { return optional<std::string>(key); }
  Result<std::vector<std::string>> texts(std::string_view key) const { return required<std::vector<std::string>>(key); }
  // A path: text without NUL (PathText).
  Result<std::string> path(std::string_view key) const;
  Result<std::vector<std::string>> paths(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const { return required<std::uint32_t>(key); }
  Result<std::int32_t> i32(std::string_view key) const { return required<std::int32_t>(key); }
  Result<std::uint64_t> u64(std::string_view key) const { return required<std::uint64_t>(key); }

  std::string_view command() const { return command_; }

 private:
  // Sets `member` (null when absent); returns a rejection text for a bytes payload.
  std::optional<std::string> locate(std::string_view key, const Json*& member) const;
  std::string missing_key(std::string_view key) const;
  template <class T>
  Result<T> wrap(std::string_view key, Result<T> decoded) const {
    if (decoded) return decoded;
    return err(invalid_args_prefix(key, command_) + decoded.error());
  }

  std::string_view command_;
  const calls::CommandCall& call_;
};

}  // namespace pelmora::ipc
