/*
 * Checks how GPU and download records are read from JSON and written back. Tables of JSON texts
 * are run through the record decoder and compared with the exact error, or with acceptance when
 * the error is empty. Records can arrive as an object with named keys or as an array in declared
 * order, and both forms are covered. The writing tests compare whole JSON texts, so key order and
 * number format count as well as the values.
 */
#include "ipc/records/gpu_records.hpp"

#include <gtest/gtest.h>

#include "ipc/records/download_records.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora::ipc {
namespace gpu = core::speech::gpu;
namespace {

// Decodes the record from JSON text as the page sends it (a key given twice stays twice).
template <class R>
Result<R> decode(const std::string& text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  // Calls the decoder directly rather than through a command, so errors come without the "invalid
  // args" prefix.
  return ValueDecoder<R>::decode(*parsed);
}

// An empty `error` doubles as the mark for acceptance, so a row cannot expect a failure with an
// empty text.
struct Case {
  std::string text;
  std::string error;  // "" for accepted
};

// Each text decodes, or fails with exactly its error.
template <class R>
void expect_decoding(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto decoded = decode<R>(c.text);
    if (c.error.empty()) {
      // GoogleTest evaluates the streamed message only when the expectation fails, so error() is
      // not asked of a record that decoded.
      EXPECT_TRUE(decoded.ok()) << c.text << ": " << decoded.error();
    } else {
      // ASSERT returns from this helper, which has to be void for that. A text accepted by mistake
      // therefore also skips the rows after it.
      ASSERT_FALSE(decoded.ok()) << c.text;
      EXPECT_EQ(decoded.error(), c.error) << c.text;
    }
  }
}

// The three required members without their braces, so a row can append to them: adding
// `,"device_id":1` and the braces gives an object with that key twice.
const std::string kMinimalGpu = R"("available":true,"device_id":0,"is_discrete":false)";

// Three of the nine members are required; the other six may be null, or absent in the object form.
// The array form needs all nine places, with null for an empty one. Note the two overflow errors:
// 2147483648 is still read as an integer and is an invalid value for i32, but 18446744073709551616
// is 2^64, fits no 64-bit integer and arrives as floating point, so it is reported as an invalid
// type.
TEST(GpuInfoRecord, ReadStrictly) {
  expect_decoding<gpu::GpuInfo>({
      {"{" + kMinimalGpu + "}", ""},
      {R"({"available":false,"device_id":-2147483648,"is_discrete":true,"memory_mb":18446744073709551615,)"
       R"("vendor":"Matrox","architecture":"Kepler","unknown":[1,2],"name":null})",
       ""},
      {R"([true,"RTX",8192,"12.4","551.23",2147483647,"Nvidia","Ampere",true])", ""},
      {R"([true,null,null,null,null,0,null,null,false])", ""},
      {R"({"device_id":0,"is_discrete":false})", "missing field `available`"},
      {R"({"available":true,"is_discrete":false})", "missing field `device_id`"},
      {R"({"available":true,"device_id":0})", "missing field `is_discrete`"},
      {"{" + kMinimalGpu + R"(,"device_id":1})", "duplicate field `device_id`"},
      {"{" + kMinimalGpu + R"(,"name":"a","name":"b"})", "duplicate field `name`"},
      {R"({"available":true,"device_id":2147483648,"is_discrete":false})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"available":true,"device_id":-2147483649,"is_discrete":false})",
       "invalid value: integer `-2147483649`, expected i32"},
      {R"({"available":true,"device_id":1.0,"is_discrete":false})", "invalid type: floating point `1.0`, expected i32"},
      {"{" + kMinimalGpu + R"(,"memory_mb":-1})", "invalid value: integer `-1`, expected u64"},
      {"{" + kMinimalGpu + R"(,"memory_mb":8192.5})", "invalid type: floating point `8192.5`, expected u64"},
      {"{" + kMinimalGpu + R"(,"memory_mb":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"({"available":1,"device_id":0,"is_discrete":false})", "invalid type: integer `1`, expected a boolean"},
      {"{" + kMinimalGpu + R"(,"architecture":5})", "invalid type: integer `5`, expected a string"},
      {R"([true,null,null,null,null,0,null,null])", "invalid length 8, expected struct GpuInfo with 9 elements"},
      {R"("gpu")", "invalid type: string \"gpu\", expected struct GpuInfo"},
  });
  // Reads the array form and writes the object form, which shows that the positions and the
  // written keys follow one order.
  auto full = decode<gpu::GpuInfo>(R"([true,"RTX",8192,"12.4","551.23",7,"Nvidia","Ampere",true])");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(dump_json(to_json(*full)),
            R"({"available":true,"name":"RTX","memory_mb":8192,"cuda_version":"12.4","driver_version":"551.23",)"
            R"("device_id":7,"vendor":"Nvidia","architecture":"Ampere","is_discrete":true})");
}

// Unlike GpuInfo, this record has no null or absent member among its accepted rows. Zero is
// accepted for the numbers, and so are the u32 and u64 maxima, while 1.0 is refused for a
// whole-number member.
TEST(GpuConfigRecord, ReadStrictly) {
  expect_decoding<gpu::GpuConfig>({
      {R"({"enabled":true,"threads":4294967295,"memory_limit_mb":18446744073709551615,"batch_size":0})", ""},
      {R"([false,0,0,0])", ""},
      {R"({"threads":4,"memory_limit_mb":0,"batch_size":1})", "missing field `enabled`"},
      {R"({"enabled":true,"threads":4,"memory_limit_mb":0})", "missing field `batch_size`"},
      {R"({"enabled":true,"threads":4,"threads":5,"memory_limit_mb":0,"batch_size":1})", "duplicate field `threads`"},
      {R"({"enabled":true,"threads":4294967296,"memory_limit_mb":0,"batch_size":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"enabled":true,"threads":4,"memory_limit_mb":-5,"batch_size":1})",
       "invalid value: integer `-5`, expected u64"},
      {R"({"enabled":true,"threads":4,"memory_limit_mb":0,"batch_size":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"([true,4,0])", "invalid length 3, expected struct GpuConfig with 4 elements"},
  });
}

// A null `filename` fails differently from an absent one: null is a wrong type, absence a missing
// field. An unknown key such as `extra` is ignored.
TEST(DownloadTaskRecord, FilenameIsRequiredAndEveryKeyOnce) {
  expect_decoding<DownloadTask>({
      {R"({"id":"a","url":"u","output_path":"/o.mp4","filename":"o.mp4","extra":1})", ""},
      {R"(["a","u","/o.mp4","o.mp4"])", ""},
      {R"({"id":"a","url":"u","output_path":"/o.mp4"})", "missing field `filename`"},
      {R"({"id":"a","url":"u","output_path":"/o.mp4","filename":null})", "invalid type: null, expected a string"},
      {R"({"id":"a","id":"b","url":"u","output_path":"/o.mp4","filename":"o"})", "duplicate field `id`"},
      {R"({"id":1,"url":"u","output_path":"/o.mp4","filename":"o"})", "invalid type: integer `1`, expected a string"},
      {R"(["a","u","/o.mp4"])", "invalid length 3, expected struct DownloadTask with 4 elements"},
  });
}

TEST(DownloadRecords, KeysInDeclaredOrderAndShortestProgress) {
  // Progress is a float and is written with the fewest digits that identify it as a float. Widened
  // to double first, 0.1f would come out as 0.10000000149011612. The empty error is written as
  // null.
  EXPECT_EQ(
      dump_json(to_json(VideoDownloadProgress{"d1", "https://v.zaliqo.com/x", 0.1f, "downloading", {}})),
      R"({"download_id":"d1","url":"https://v.zaliqo.com/x","progress":0.1,"status":"downloading","error":null})");
  // Zero keeps its decimal point, so the member is `0.0` and not `0`.
  EXPECT_EQ(dump_json(to_json(VideoDownloadProgress{"d1", "u", 0.0f, "failed", "链接无效: u"})),
            R"({"download_id":"d1","url":"u","progress":0.0,"status":"failed","error":"链接无效: u"})");
  // One success and one failure, so that both optional members are seen empty and filled: the
  // first item has no error, the second no output path.
  core::dataservices::BatchDownloadResult result{2, 1, 1, {{"a", "u1", "/o.mp4", true, {}}, {"b", "u2", {}, false, "x"}}};
  EXPECT_EQ(dump_json(to_json(result)),
            R"({"total":2,"completed":1,"failed":1,"results":[)"
            R"({"download_id":"a","url":"u1","output_path":"/o.mp4","success":true,"error":null},)"
            R"({"download_id":"b","url":"u2","output_path":null,"success":false,"error":"x"}]})");
}

}  // namespace
}  // namespace pelmora::ipc
