/*
 * Runs download_file against a server inside the test process and PartFile against a temporary
 * home, then checks what lies on disk after each outcome. A download has two stages: download_file
 * streams the body into a hidden file beside the target and reports chunks to a callback, and
 * place_files then moves that file over the target. The PartFile tests take the steps by hand,
 * from create through write and finish to place_files, and make a rename fail to see the group
 * undone. Exact folder listings show that no temporary file stays behind.
 */
#include "utils/net/file_download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/files/file_write.hpp"
#include "utils/files/part_file.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Hidden names are included, since directory_iterator leaves out just "." and "..", so a left-over
// temporary file shows up in the result. A set makes the comparison independent of the order in
// which the file system lists entries.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
  return out;
}

// Small reads, so that a body of a few hundred KB comes in several chunks.
const DownloadLimits kLimits{std::chrono::seconds(5), std::chrono::seconds(5), 16 * 1024};

TEST(FileDownload, StreamsIntoAHiddenFileThatReplacesTheTargetOnlyWhenPlaced) {
  testing::TempHome home;
  testing::StandIn mirror;
  // With no chunk larger than the 16 KiB buffer, 200,000 bytes need at least 13 chunks (12 x
  // 16,384 = 196,608), enough to test the running count.
  const std::string body(200'000, 'b');
  mirror.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  mirror.start();
  const fs::path target = home.dir() / "model.onnx";
  // Old content under the target's name lets the checks below tell an untouched target from a
  // replaced one.
  write_file(target, "old");

  std::vector<DownloadChunk> chunks;
  CancelFlag cancel;
  auto fetched = download_file(
      mirror.base_url() + "/file", target, kLimits, [&](const DownloadChunk& c) { chunks.push_back(c); }, cancel);
  ASSERT_TRUE(fetched.ok()) << fetched.error().detail;
  EXPECT_EQ(fetched->total, body.size());
  EXPECT_EQ(fetched->file.size(), body.size());

  // Every chunk was announced with the running count and the length; they add up.
  ASSERT_FALSE(chunks.empty());
  // The sum is rebuilt from the chunk sizes alone, so a chunk reported twice or left out no longer
  // matches the downloaded count it came with.
  std::uint64_t sum = 0;
  for (const auto& c : chunks) {
    sum += c.size;
    EXPECT_EQ(c.downloaded, sum);
    EXPECT_EQ(c.total, body.size());
  }
  EXPECT_EQ(sum, body.size());

  // Until placed the target is the old file, and the new one lies beside it under
  // a hidden name.
  EXPECT_EQ(read_file(target), "old");
  // The same folder means the same file system, which a rename needs to put the new file in place
  // in one step.
  EXPECT_EQ(fetched->file.temp_path().parent_path(), home.dir());
  // rfind with position 0 tests for a prefix; what follows the dash is left open, as it differs
  // between temporary files.
  EXPECT_EQ(fetched->file.temp_path().filename().string().rfind(".model.onnx.tmp-", 0), 0u);
  EXPECT_EQ(read_file(fetched->file.temp_path()), body);
  // A pointer and a count form a view of one element, so a single download goes through the same
  // group placement as several files.
  ASSERT_TRUE(place_files({&fetched->file, 1}).ok());
  EXPECT_EQ(read_file(target), body);
  // The other four entries belong to the temporary home. As the whole set is compared, a hidden
  // file left after the rename would fail here.
  EXPECT_EQ(names_in(home.dir()), (std::set<std::string>{"model.onnx", "data", "state", "config", "run"}));

  // A plain GET: nothing of our own beside what the protocol needs.
  auto seen = mirror.seen_at("/file");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // httplib itself adds REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR and LOCAL_PORT to the headers on the
  // server's side, so these prefixes are allowed although the client did not send them.
  for (const auto& [name, value] : seen[0].headers)
    EXPECT_TRUE(name == "Host" || name == "Accept" || name.rfind("REMOTE_", 0) == 0 || name.rfind("LOCAL_", 0) == 0)
        << name << ": " << value;
}

TEST(FileDownload, RefusedCancelledAndUnreachableLeaveNoFile) {
  testing::TempHome home;
  testing::StandIn mirror;
  mirror.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    // The error page has a body of its own, yet the target folder must stay empty: a refused reply
    // yields the status and its reason, not a file.
    res.status = 410;
    res.set_content(std::string(100'000, 'e'), "text/html");
  });
  mirror.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(300'000, 'b'), "application/octet-stream");
  });
  mirror.start();
  const fs::path target = home.dir() / "get" / "tokens.txt";
  fs::create_directories(target.parent_path());
  CancelFlag cancel;

  auto refused = download_file(mirror.base_url() + "/missing", target, kLimits, {}, cancel);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, DownloadError::Kind::Refused);
  EXPECT_EQ(refused.error().status, 410);
  EXPECT_EQ(refused.error().detail, "410 Gone");

  // The flag is set inside the first report. The body of 300,000 bytes would bring many more
  // chunks, so a count of 1 shows that the flag is looked at before the next one is reported.
  int heard = 0;
  auto cancelled = download_file(
      mirror.base_url() + "/file", target, kLimits,
      [&](const DownloadChunk&) {
        ++heard;
        cancel.cancel();
      },
      cancel);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().kind, DownloadError::Kind::Cancelled);
  EXPECT_EQ(heard, 1);

  // The first flag is set by now, so the remaining downloads get one of their own and end for the
  // reason under test.
  CancelFlag fresh;
  auto unreachable =
      download_file("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/file", target, kLimits, {}, fresh);
  ASSERT_FALSE(unreachable.ok());
  // No connection means no status either, hence a kind apart from Refused.
  EXPECT_EQ(unreachable.error().kind, DownloadError::Kind::NoReply);

  // The target's folder is missing: the reply came, the file could not be made.
  auto no_folder = download_file(mirror.base_url() + "/file", home.dir() / "gone" / "x", kLimits, {}, fresh);
  ASSERT_FALSE(no_folder.ok());
  // The detail is the system's text for the failed file creation, so a local fault can be told
  // from one of the server.
  EXPECT_EQ(no_folder.error().kind, DownloadError::Kind::CreateFile);
  EXPECT_EQ(no_folder.error().detail, "No such file or directory");

  // This folder was the target of the refused, the cancelled and the unreachable download. The
  // cancelled one had already reported a chunk, so its hidden file had to be removed again.
  EXPECT_TRUE(names_in(target.parent_path()).empty());
}

// Chunks are gathered into large writes, and each is reported only once its
// bytes are in the file: a report never speaks of bytes a failed write lost.
TEST(FileDownload, EachChunkIsReportedOnceItsBytesAreInTheFile) {
  testing::TempHome home;
  testing::StandIn mirror;
  std::string body;
  // The body counts "0,1,2," and so on, so a lost, repeated or swapped block changes the text; a
  // run of one letter would hide a swap.
  for (int i = 0; body.size() < 3'000'000; ++i) body += std::to_string(i) + ",";
  mirror.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  mirror.start();
  const fs::path folder = home.dir() / "model";
  fs::create_directories(folder);
  // The hidden file's name is not known until download_file returns, so the sizes of whatever is
  // in the folder are added up. The folder starts empty, which makes the sum the size of that one
  // file.
  auto written_so_far = [&] {
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(folder)) size += entry.file_size();
    return size;
  };
  std::vector<DownloadChunk> chunks;
  CancelFlag cancel;
  auto fetched = download_file(
      mirror.base_url() + "/file", folder / "model.onnx", kLimits,
      [&](const DownloadChunk& c) {
        // At least, not exactly: one large write can cover several chunks, and the first of them
        // is reported when the bytes of the later ones are in the file too.
        EXPECT_GE(written_so_far(), c.downloaded);
        // Gathering must not show in the reports, which stay within the 16 KiB receive buffer.
        EXPECT_LE(c.size, kLimits.receive_buffer);
        chunks.push_back(c);
      },
      cancel);
  ASSERT_TRUE(fetched.ok()) << fetched.error().detail;
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back().downloaded, body.size());
  EXPECT_EQ(read_file(fetched->file.temp_path()), body);
}

TEST(PartFile, PlacesAllOrNone) {
  testing::TempHome home;
  const fs::path a = home.dir() / "one" / "model.onnx";
  const fs::path b = home.dir() / "two" / "tokens.txt";
  write_file(a, "old model");
  write_file(b, "old tokens");

  std::vector<PartFile> files;
  for (const fs::path& target : {a, b}) {
    auto file = PartFile::create(target);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->write("new").ok());
    ASSERT_TRUE(file->finish().ok());
    // The move hands the temporary file to the vector. A PartFile left behind in the loop would
    // remove its file at the end of the round, before place_files could use it.
    files.push_back(std::move(*file));
  }
  // The second rename fails (its folder has gone): the first target is put back.
  fs::remove_all(home.dir() / "two");
  auto placed = place_files(files);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error(), "No such file or directory");
  EXPECT_EQ(read_file(a), "old model");
  // The vector still holds both PartFiles here, so it was place_files that cleared the folder of
  // temporary files, not their destructors.
  EXPECT_EQ(names_in(a.parent_path()), (std::set<std::string>{"model.onnx"}));

  // A target that did not exist before is removed again.
  fs::remove(a);
  // This also brings back the folder "two", which PartFile::create needs for the hidden file
  // beside the target.
  write_file(b, "old tokens");
  files.clear();
  for (const fs::path& target : {a, b}) {
    auto file = PartFile::create(target);
    ASSERT_TRUE(file.ok()) << file.error();
    // Nothing is written this time: an empty file can be finished as well.
    ASSERT_TRUE(file->finish().ok());
    files.push_back(std::move(*file));
  }
  fs::remove_all(home.dir() / "two");
  ASSERT_FALSE(place_files(files).ok());
  // With no old file to put back, undoing the first rename means deleting the target; restoring
  // and deleting are the two forms of the roll-back.
  EXPECT_TRUE(names_in(a.parent_path()).empty());
}

TEST(PartFile, DroppedBeforePlacingLeavesNothing) {
  testing::TempHome home;
  const fs::path target = home.dir() / "vocab.txt";
  {
    // The braces end this PartFile's life without place_files, so its destructor has to remove the
    // hidden file before the listing below.
    auto file = PartFile::create(target);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("partial").ok());
    EXPECT_TRUE(fs::exists(file->temp_path()));
  }
  EXPECT_EQ(names_in(home.dir()), (std::set<std::string>{"data", "state", "config", "run"}));

  // replace_file goes the same way: whole or not at all.
  ASSERT_TRUE(replace_file(target, "whole").ok());
  EXPECT_EQ(read_file(target), "whole");
  fs::create_directories(home.dir() / "folder");
  // A file cannot be renamed over a folder, which makes the last step fail after the content has
  // been written. The listing below shows the folder kept and the temporary file gone.
  auto over_folder = replace_file(home.dir() / "folder", "x");
  ASSERT_FALSE(over_folder.ok());
  EXPECT_EQ(over_folder.error(), "Is a directory");
  EXPECT_EQ(names_in(home.dir()), (std::set<std::string>{"data", "state", "config", "run", "folder", "vocab.txt"}));
}

}  // namespace
}  // namespace pelmora
