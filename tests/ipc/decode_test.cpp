/*
 * Checks how command arguments turn from JSON into typed values, and which error text comes back
 * when one does not fit. A probe handler reads one argument of each kind and echoes what it got,
 * so a test sends an argument object through a dispatcher and compares the echoed JSON or the
 * error. Rejection rows start from one valid object and change a single member, which ties the
 * error to that member. The last test covers shared encoders, two forms of which the probe uses
 * for its echo.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/dispatcher.hpp"
#include "ipc/encode.hpp"
#include "support/call_command.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora {

// Two members of different types, so a record can fail by a missing, duplicate or out-of-range
// member and by a wrong array length.
struct Sample {
  std::string name;
  std::uint32_t count;
};

// Makes `Sample` decodable as a record. `name` and `members` show up in the errors: the array
// `["n",1,2]` gives "invalid length 3, expected struct Sample with 2 elements". The fields are
// read in the order of the array form, so `["p",0]` means name "p" and count 0.
template <>
struct RecordCodec<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr std::size_t members = 2;
  static Result<Sample> decode(RecordFields& fields) {
    PELMORA_TRY(auto n, fields.get<std::string>("name"));
    PELMORA_TRY(auto c, fields.get<std::uint32_t>("count"));
    return Sample{n, c};
  }
};

}  // namespace pelmora

namespace pelmora::ipc {
namespace {

using testing::call_command;

// Reads one argument of every kind, in this order, and echoes what it decoded.
Answer probe(const Call& call) {
  const ArgReader& a = call.args;
  // PELMORA_TRY leaves the handler with the error of the first argument that fails, so the order
  // of these reads decides which of several bad arguments is reported.
  PELMORA_TRY(auto text, a.text("text"));
  PELMORA_TRY(auto count, a.u32("count"));
  PELMORA_TRY(auto delta, a.i32("delta"));
  PELMORA_TRY(auto size, a.u64("size"));
  PELMORA_TRY(auto item, a.required<Sample>("item"));
  PELMORA_TRY(auto tags, a.texts("tags"));
  PELMORA_TRY(auto items, a.required<std::vector<Sample>>("items"));
  // An optional argument accepts both an absent key and null, but a present value of the wrong
  // type is still an error.
  PELMORA_TRY(auto maybe, a.optional<std::uint32_t>("maybe"));
  PELMORA_TRY(auto note, a.optional_text("note"));
  Json out = Json::object();
  out["text"] = text;
  out["count"] = count;
  out["delta"] = delta;
  out["size"] = size;
  // Echoed as an array whichever form came in, so an expected text has to use `["p",0]` even for
  // an object.
  out["item"] = Json::array({item.name, item.count});
  out["tags"] = to_json(tags);
  out["items"] = items.size();
  // Both arms must be Json for the conditional to have one type. The empty case writes null, so
  // the key stays in the echo.
  out["maybe"] = maybe ? Json(*maybe) : Json(nullptr);
  out["note"] = to_json(note);
  return out;
}

// Registers the same handler under two command kinds, so a difference in their errors can come
// only from the dispatch path and the command name. `no_args` ignores its call entirely.
Dispatcher probe_table() {
  Dispatcher d;
  d.add("probe", CommandKind::Sync, probe);
  d.add("probe_async", CommandKind::Network, probe);
  d.add("no_args", CommandKind::Network, [](const Call&) -> Answer { return Json("ran"); });
  return d;
}

// Leaves out the optional `maybe` and `note`. Tests change their own copy, since each call parses
// the text anew.
Json valid_args() {
  return Json::parse(R"({"text":"t","count":1,"delta":-1,"size":2,"item":{"name":"n","count":3},
                         "tags":["a"],"items":[{"name":"m","count":4}]})");
}

Answer call_with(const std::string& command, const Json& args) {
  return call_command(probe_table(), command, args);
}

// One bad argument and its expected error. `reason` is a format string: a `{}` in it is replaced
// by the command name.
struct Rejection {
  const char* key;       // member to set, or remove when value is nullptr
  const char* value;     // JSON text; nullptr removes the member
  const char* rejected;  // key the text names
  const char* reason;    // what follows the prefix
};

// GoogleTest finds this through the parameter's namespace and prints a failing row with it. A null
// `value` must be replaced before streaming, because streaming a null `const char*` is undefined.
void PrintTo(const Rejection& r, std::ostream* os) { *os << r.key << "=" << (r.value ? r.value : "absent"); }

class DecodeRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(DecodeRejection, NamesTheKeyAndTheMismatch) {
  const Rejection& row = GetParam();
  Json args = valid_args();
  // Uses parse_json because some rows repeat a key inside a record, and both copies have to reach
  // the decoder for "duplicate field" to be reported.
  if (row.value)
    args[row.key] = parse_json(row.value).value();
  else
    args.erase(row.key);
  for (const char* command : {"probe", "probe_async"}) {
    Answer a = call_with(command, args);
    ASSERT_FALSE(a.ok()) << command << " " << row.key << "=" << (row.value ? row.value : "absent");
    // The reason is known only at run time, hence fmt::runtime; rows without `{}` simply ignore
    // the extra argument. For an absent `text` sent to `probe` the result is "invalid args `text`
    // for command `probe`: command probe missing required key text".
    EXPECT_EQ(a.error(), fmt::format("invalid args `{}` for command `{}`: ", row.rejected, command) +
                             fmt::format(fmt::runtime(row.reason), command));
  }
}

// Two kinds of number error are kept apart: an integer outside the range is an invalid value
// (4294967296 is one above the u32 limit), while a floating point number is an invalid type even
// when whole, as with 5.0. The index in the generated name keeps names unique where a key has
// several rows: the fourth row becomes `count3`.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeRejection,
    ::testing::Values(
        Rejection{"text", nullptr, "text", "command {} missing required key text"},
        Rejection{"text", "null", "text", "invalid type: null, expected a string"},
        Rejection{"text", "5", "text", "invalid type: integer `5`, expected a string"},
        Rejection{"count", "5.0", "count", "invalid type: floating point `5.0`, expected u32"},
        Rejection{"count", "1e3", "count", "invalid type: floating point `1000.0`, expected u32"},
        Rejection{"count", "-1", "count", "invalid value: integer `-1`, expected u32"},
        Rejection{"count", "4294967296", "count", "invalid value: integer `4294967296`, expected u32"},
        Rejection{"count", "\"5\"", "count", "invalid type: string \"5\", expected u32"},
        Rejection{"count", "true", "count", "invalid type: boolean `true`, expected u32"},
        Rejection{"delta", "2147483648", "delta", "invalid value: integer `2147483648`, expected i32"},
        Rejection{"delta", "-2147483649", "delta", "invalid value: integer `-2147483649`, expected i32"},
        Rejection{"delta", "\"12\"", "delta", "invalid type: string \"12\", expected i32"},
        Rejection{"size", "-1", "size", "invalid value: integer `-1`, expected u64"},
        Rejection{"size", "2.5", "size", "invalid type: floating point `2.5`, expected u64"},
        Rejection{"item", "\"x\"", "item", "invalid type: string \"x\", expected struct Sample"},
        Rejection{"item", "null", "item", "invalid type: null, expected struct Sample"},
        Rejection{"item", "[\"n\",1,2]", "item", "invalid length 3, expected struct Sample with 2 elements"},
        Rejection{"item", "{\"count\":1}", "item", "missing field `name`"},
        Rejection{"item", "{\"name\":\"n\",\"count\":-1}", "item", "invalid value: integer `-1`, expected u32"},
        Rejection{"item", "{\"name\":\"n\",\"count\":1,\"name\":\"m\"}", "item", "duplicate field `name`"},
        Rejection{"items", "[{\"name\":\"m\",\"count\":1,\"count\":1}]", "items", "duplicate field `count`"},
        Rejection{"tags", "\"a\"", "tags", "invalid type: string \"a\", expected a sequence"},
        Rejection{"tags", "[1]", "tags", "invalid type: integer `1`, expected a string"},
        Rejection{"tags", "null", "tags", "invalid type: null, expected a sequence"},
        Rejection{"items", "[[\"m\"]]", "items", "invalid length 1, expected struct Sample with 2 elements"},
        Rejection{"items", "{}", "items", "invalid type: map, expected a sequence"},
        Rejection{"maybe", "\"x\"", "maybe", "invalid type: string \"x\", expected u32"},
        Rejection{"maybe", "4294967296", "maybe", "invalid value: integer `4294967296`, expected u32"},
        Rejection{"note", "7", "note", "invalid type: integer `7`, expected a string"}),
    [](const auto& info) { return std::string(info.param.key) + std::to_string(info.index); });

TEST(Decode, AcceptsLimitsPositionalRecordsAndIgnoresExtraMembers) {
  Json args = valid_args();
  // These three values sit on the edge of their types: the u32 maximum, the i32 minimum and the
  // u64 maximum. The rejection rows hold the first u32 and i32 values beyond them.
  args["count"] = 4294967295u;
  args["delta"] = -2147483648LL;
  args["size"] = 18446744073709551615ull;
  args["item"] = Json::parse(R"(["p", 0])");
  args["maybe"] = nullptr;
  args["unused"] = "ignored";
  Answer a = call_with("probe", args);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(dump_json(*a), R"({"text":"t","count":4294967295,"delta":-2147483648,"size":18446744073709551615,)"
                           R"("item":["p",0],"tags":["a"],"items":1,"maybe":null,"note":null})");

  // Now the other i32 limit, and the optional arguments filled in instead of null or absent.
  args["delta"] = 2147483647;
  args["maybe"] = 7;
  args["note"] = "n";
  a = call_with("probe", args);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ((*a)["delta"], 2147483647);
  EXPECT_EQ((*a)["maybe"], 7);
  EXPECT_EQ((*a)["note"], "n");
}

// Differs from records, where a repeated key is an error: among the arguments themselves the last
// value counts.
TEST(Decode, ATopLevelKeyGivenTwiceCountsWithItsLaterValue) {
  auto args = parse_json(R"({"text":"first","count":1,"delta":-1,"size":2,"item":{"name":"n","count":3},
                             "tags":["a"],"items":[],"text":"second"})");
  ASSERT_TRUE(args.ok());
  Answer a = call_with("probe", *args);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ((*a)["text"], "second");
}

TEST(Decode, FirstFailingArgumentInTableOrderWins) {
  // Both `text` and `count` are wrong: only the first is reported.
  Answer a = call_with("probe", Json::parse(R"({"count":"x"})"));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "invalid args `text` for command `probe`: command probe missing required key text");

  // Snake-case spelling of a camelCase key is just another missing key.
  Json args = valid_args();
  // The valid `text` has to go first, or the call would succeed. Keys are matched with their case,
  // so `Text` does not stand in for `text`.
  args.erase("text");
  args["Text"] = "t";
  a = call_with("probe", args);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "invalid args `text` for command `probe`: command probe missing required key text");
}

TEST(Decode, BytesPayloadRejectsCommandsWithArgumentsOnly) {
  // A call carrying three raw bytes and no argument object, so the first read in the probe already
  // fails.
  const CommandCall bytes{.command = "probe", .bytes = std::string("\x01\x02\x03")};
  Answer a = probe_table().call(bytes, nullptr);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(),
            "invalid args `text` for command `probe`: command probe expected a value for key text but the IPC "
            "call used a bytes payload");

  // A command without arguments never looks at the payload.
  for (CommandCall call : {bytes, CommandCall{.args = Json::parse(R"({"any":[1,2]})")}}) {
    // The loop variable is a copy, so overwriting its command leaves `bytes` unchanged.
    call.command = "no_args";
    Answer ran = probe_table().call(call, nullptr);
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(*ran, "ran");
  }
}

// An empty optional becomes null but an empty list stays `[]`. Lists keep their order and repeated
// items, and non-ASCII text is written unescaped.
TEST(Encode, SharedEncoders) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(dump_json(to_json(std::optional<std::string>())), "null");
  EXPECT_EQ(dump_json(to_json(std::optional<std::string>("值"))), "\"值\"");
  EXPECT_EQ(dump_json(to_json(Strings{"b", "a", "b"})), R"(["b","a","b"])");
  EXPECT_EQ(dump_json(to_json(Strings{})), "[]");
}

}  // namespace
}  // namespace pelmora::ipc
