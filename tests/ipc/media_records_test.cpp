/*
 * Checks the JSON form of the video, transcript and progress records. Texts are parsed, decoded
 * straight into a record and usually written again, then compared as whole strings so that key
 * order and number format are covered too. The progress record is checked in the writing direction
 * only.
 */
#include "ipc/records/media_records.hpp"

#include <gtest/gtest.h>

#include "utils/json/json_parse.hpp"

namespace pelmora::ipc {
namespace {

using core::media::VideoInfo;
using core::transcription::VideoProcessProgress;
using core::transcription::VideoTranscriptItem;

// Text that does not parse throws, which GoogleTest reports as a failure of the running test. A
// typing mistake in a sample thus cannot pass for a decoding error.
template <class R>
Result<R> decode(const std::string& text) {
  auto parsed = parse_json(text);
  if (!parsed) throw std::runtime_error(parsed.error());
  return ValueDecoder<R>::decode(*parsed);
}

// Compared byte for byte with the written record, so it must keep the declared key order and
// contain no spaces between members. The values agree with each other: 65000 ms is 65 s or 01:05,
// and 1152 / 1024 is 1.125 KB, shown as 1.12.
constexpr const char* kVideoInfo =
    R"({"id":"video_1","path":"/v/a.mp4","name":"a.mp4","duration_ms":65000,"duration_str":"01:05",)"
    R"("size_bytes":1152,"size_str":"1.12 KB","width":160,"height":120,"thumbnail":"iVBO"})";

TEST(MediaRecords, VideoInfoWritesItsTenKeysInOrderAndReadsBack) {
  auto info = decode<VideoInfo>(kVideoInfo);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(dump_json(to_json(*info)), kVideoInfo);

  // Emptying the optional after a successful read shows the other state without a second sample.
  info->thumbnail.reset();
  EXPECT_EQ(to_json(*info)["thumbnail"], Json(nullptr));
}

// The thumbnail may be absent from an object, but the array form has no way to skip a place: nine
// elements fail, and ten with a null at the end pass.
TEST(MediaRecords, VideoInfoNeedsEveryKeyButTheThumbnail) {
  const struct {
    std::string text;
    const char* error;  // none: accepted
  } cases[] = {
      {R"({"id":"i","path":"p","name":"n","duration_ms":1,"duration_str":"00:00","size_bytes":0,"size_str":"0 B",)"
       R"("width":0,"height":0})",
       nullptr},
      {R"(["i","p","n",1,"00:00",0,"0 B",0,0,null])", nullptr},
      {R"({"id":"i","path":"p","name":"n","duration_ms":1,"size_bytes":0,"size_str":"0 B","width":0,"height":0})",
       "missing field `duration_str`"},
      {R"(["i","p","n",1,"00:00",0,"0 B",0,0])", "invalid length 9, expected struct VideoInfo with 10 elements"},
      {R"({"id":"i","id":"j","path":"p","name":"n","duration_ms":1,"duration_str":"00:00","size_bytes":0,)"
       R"("size_str":"0 B","width":0,"height":0})",
       "duplicate field `id`"},
      {R"({"id":"i","path":"p","name":"n","duration_ms":1,"duration_str":"00:00","size_bytes":0,"size_str":"0 B",)"
       R"("width":4294967296,"height":0})",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) {
    auto info = decode<VideoInfo>(c.text);
    if (!c.error) {
      EXPECT_TRUE(info.ok()) << c.text << ": " << info.error();
      continue;
    }
    ASSERT_FALSE(info.ok()) << c.text;
    EXPECT_EQ(info.error(), c.error);
  }
}

TEST(MediaRecords, TranscriptItemReadsNullOrAbsentOutcomesAndWritesAllFiveKeys) {
  // The keys come in a different order with an unknown one added. The output is back in declared
  // order, with null for the two members that were absent.
  auto item = decode<VideoTranscriptItem>(R"({"video_name":"n","duration_ms":7,"video_id":"v","other":[1]})");
  ASSERT_TRUE(item.ok()) << item.error();
  EXPECT_EQ(dump_json(to_json(*item)),
            R"({"video_id":"v","video_name":"n","transcript":null,"error":null,"duration_ms":7})");

  auto array = decode<VideoTranscriptItem>(R"(["v","n","text",null,18446744073709551615])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->transcript, std::optional<std::string>("text"));
  EXPECT_EQ(array->duration_ms, UINT64_MAX);

  // A repeated key is an error even if the member is optional and its first value is null.
  auto twice = decode<VideoTranscriptItem>(R"({"video_id":"v","video_name":"n","error":null,"error":"e",)"
                                           R"("duration_ms":1})");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "duplicate field `error`");
}

TEST(MediaRecords, ProgressKeepsDeclaredOrderAndTheFloatsShortestText) {
  EXPECT_EQ(dump_json(to_json(VideoProcessProgress{"v", "transcribing", 0.1f, "正在转写文案... 10%"})),
            R"({"video_id":"v","stage":"transcribing","progress":0.1,"message":"正在转写文案... 10%"})");
  EXPECT_EQ(dump_json(to_json(VideoProcessProgress{"v", "failed", 0.0f, std::nullopt})),
            R"({"video_id":"v","stage":"failed","progress":0.0,"message":null})");
  // A finished video's report carries its transcript last; the others have no such field.
  EXPECT_EQ(dump_json(to_json(VideoProcessProgress{"v", "completed", 1.0f, "转写完成", "你好"})),
            R"({"video_id":"v","stage":"completed","progress":1.0,"message":"转写完成","text":"你好"})");
  // An empty transcript still writes `text`. Only a report built without one leaves the key out,
  // so a reader can tell the two apart.
  EXPECT_EQ(dump_json(to_json(VideoProcessProgress{"v", "completed", 1.0f, "转写完成", ""})),
            R"({"video_id":"v","stage":"completed","progress":1.0,"message":"转写完成","text":""})");
  // The comma in the searched text matters: it proves that the number ends after 0.456 and has no
  // further digits.
  EXPECT_NE(
      dump_json(to_json(VideoProcessProgress{"v", "transcribing", 0.456f, std::nullopt})).find(R"("progress":0.456,)"),
      std::string::npos);
}

}  // namespace
}  // namespace pelmora::ipc
