/*
 * Maps each setting's index to its struct field and converts that field to and from text according
 * to its type. visit_setting does the mapping, and the lambdas passed to it pick the conversion at
 * compile time. Reading stored rows is lenient and falls back, while text from a caller is checked
 * and refused with an error. The functions work on the record they are given; the only shared
 * state is the constant set of fallbacks.
 */
#include "data/app_settings.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <type_traits>

namespace pelmora::data {
namespace {

// Calls `f` with a reference to the field at `index`.
template <class S, class F>
void visit_setting(S& s, std::size_t index, F&& f) {
  // The case numbers must follow the order of kSettingKeys, because setting_index returns
  // positions in that array. An index past 13 leaves f uncalled.
  switch (index) {
    case 0: f(s.default_export_path); break;
    case 1: f(s.theme); break;
    case 2: f(s.gpu_enabled); break;
    case 3: f(s.gpu_device_id); break;
    case 4: f(s.gpu_threads); break;
    case 5: f(s.gpu_memory_limit); break;
    case 6: f(s.batch_size); break;
    case 7: f(s.ai_provider); break;
    case 8: f(s.kesmia_api_key); break;
    case 9: f(s.openai_api_key); break;
    case 10: f(s.deepseek_api_key); break;
    case 11: f(s.lm_studio_url); break;
    case 12: f(s.request_interval); break;
    case 13: f(s.max_retries); break;
    default: break;
  }
}

// bool counts as integral in C++, so it is excluded here to get its own text form.
template <class T>
inline constexpr bool is_number_v = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// What a row that does not parse loads as: the defaults, except the thread count.
const AppSettings& load_fallbacks() {
  // Built once on first use. An unparsable gpu_threads row therefore loads as 4, although a fresh
  // record starts with 8.
  static const AppSettings fallbacks = [] {
    AppSettings s = default_app_settings();
    s.gpu_threads = 4;
    return s;
  }();
  return fallbacks;
}

}  // namespace

std::string ConfigError::text() const {
  switch (kind) {
    case Kind::Read: return "配置读取失败: " + detail;
    case Kind::Save: return "配置保存失败: " + detail;
    case Kind::Parse: return "配置解析失败: " + detail;
    case Kind::Database: return "数据库错误: " + db.text();
    case Kind::Serialize: return "序列化错误: " + detail;
    case Kind::Invalid: return detail;
  }
  return detail;
}

Result<void, ConfigError> check_setting_values(const AppSettings& settings) {
  // Both bounds are allowed: 1 and 256 pass, 0 and 257 fail.
  if (settings.gpu_threads < kMinGpuThreads || settings.gpu_threads > kMaxGpuThreads)
    return err(ConfigError{
        ConfigError::Kind::Invalid,
        fmt::format("线程数无效: {} (应为 {} 到 {})", settings.gpu_threads, kMinGpuThreads, kMaxGpuThreads)});
  return {};
}

template <class T>
std::optional<T> parse_setting_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // An unsigned type refuses even "-0", since the sign is judged before the digits.
    if (negative && std::is_unsigned_v<T>) return std::nullopt;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Refuses a second sign, spaces and decimal points, so "+-5" and "4.0" give none.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // After the digit check, what can still fail here is a value too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_signed_v<T>) {
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (negative) {
      // The negative range reaches one further than the positive: for int32 max is 2147483647, so
      // "-2147483648" passes and "-2147483649" does not.
      if (magnitude > max + 1) return std::nullopt;
      return static_cast<T>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > max) return std::nullopt;
    return static_cast<T>(magnitude);
  } else {
    // For uint32, "4294967295" passes and "4294967296" gives none instead of wrapping to 0.
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(magnitude);
  }
}

// The template's body is in this source file, so each number type used by a setting needs an
// instantiation here; a field of a new type needs another.
template std::optional<std::int32_t> parse_setting_number<std::int32_t>(std::string_view);
template std::optional<std::uint32_t> parse_setting_number<std::uint32_t>(std::string_view);
template std::optional<std::uint64_t> parse_setting_number<std::uint64_t>(std::string_view);

AppSettings default_app_settings() { return AppSettings{}; }

std::optional<std::size_t> setting_index(std::string_view key) {
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i)
    if (kSettingKeys[i] == key) return i;
  return std::nullopt;
}

// These indexes are tied to the key order and to api_key_field; moving a key setting means
// changing them together.
bool is_api_key_setting(std::size_t index) { return index >= 8 && index <= 10; }

std::optional<std::string>& api_key_field(AppSettings& s, std::size_t index) {
  // Any index other than 8 or 9 lands on the last key, so callers must test is_api_key_setting
  // first.
  return index == 8 ? s.kesmia_api_key : index == 9 ? s.openai_api_key : s.deepseek_api_key;
}

const std::optional<std::string>& api_key_field(const AppSettings& s, std::size_t index) {
  return index == 8 ? s.kesmia_api_key : index == 9 ? s.openai_api_key : s.deepseek_api_key;
}

std::optional<std::string> setting_text(const AppSettings& s, std::size_t index) {
  // Stays empty for an unknown index as well as for an absent key.
  std::optional<std::string> out;
  visit_setting(s, index, [&](const auto& field) {
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::string>)
      out = field;
    else if constexpr (std::is_same_v<T, bool>)
      out = field ? "true" : "false";
    else if constexpr (is_number_v<T>)
      out = std::to_string(field);
    else
      out = field;
  });
  return out;
}

void load_setting_text(AppSettings& s, std::size_t index, const std::string& text) {
  visit_setting(s, index, [&](auto& field) {
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::string>) {
      field = text;
    } else if constexpr (std::is_same_v<T, bool>) {
      // Only the exact text "false" turns the setting off; "0" or an empty row loads as true.
      field = text != "false";
    } else if constexpr (is_number_v<T>) {
      if (auto parsed = parse_setting_number<T>(text)) {
        field = *parsed;
      } else {
        visit_setting(load_fallbacks(), index, [&](const auto& fallback) {
          // The inner visitor is compiled for every field type, so the type test is needed for the
          // assignment to compile; at run time the same index gives the same type.
          if constexpr (std::is_same_v<std::decay_t<decltype(fallback)>, T>) field = fallback;
        });
      }
    } else {
      field = text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
  });
}

Result<void, ConfigError> assign_setting_text(AppSettings& s, std::size_t index, const std::string& text) {
  // The visitor returns nothing, so an error is carried out through this variable; the failing
  // branches do not touch the field.
  std::optional<ConfigError> failure;
  visit_setting(s, index, [&](auto& field) {
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::string>) {
      field = text;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (text == "true" || text == "false")
        field = text == "true";
      else
        failure = ConfigError{ConfigError::Kind::Parse, "无法解析布尔值: " + text};
    } else if constexpr (is_number_v<T>) {
      if (auto parsed = parse_setting_number<T>(text))
        field = *parsed;
      else
        failure = ConfigError{ConfigError::Kind::Parse, "无法解析数字: " + text};
    } else {
      field = text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
  });
  if (failure) return err(std::move(*failure));
  return {};
}

}  // namespace pelmora::data
