// The reader of the page's wire file: the names of a file of its shape, and a
// loud error for every shape it does not know, so the contract checks never run
// over an empty or half-read list.
#include "support/wire_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora::testing {
namespace {

// The wire file's shape, with what the reader must step over: comments, a type
// over several lines, a nested object whose members end in ";", a function type,
// a string holding a ";" and the host's plug-in calls.
const std::string kWire = R"(type NoArgs = Record<string, never>;
export interface VideoProgress {
  video_id: string;
  progress: number;
}

export interface Commands {
  // Local videos
  get_videos_info: Command<{ paths: string[] }, VideoInfo[] | null>;
  /* the path written */
  transcribe_videos_batch: Command<
    { videos: Omit<VideoInfo, "thumbnail">[]; maxConcurrent: number },
    BatchTranscription
  >;
  get_logs: Command<{ limit: number; level: "a;b" | null }, (entry: LogEntry) => void>;
  exit_app: Command<NoArgs, null>;
  "plugin:window|minimize": WindowCommand<null>;
}

export interface Events {
  "video-process-progress": VideoProgress;
  "task-completed": { task_id: string; result: string | null };
  // The tray's menu asks for a page by its path.
  navigate: string;
}
)";

// Keeps the order of declaration, so the comparisons below also fail when members come back in a
// different order.
std::vector<std::string> names_of(const std::vector<WireMember>& members) {
  std::vector<std::string> names;
  for (const auto& member : members) names.push_back(member.name);
  return names;
}

// Commands has five members but four names are expected: the plug-in call is read and left out.
// The fields of VideoProgress do not appear either, since they belong to neither interface.
TEST(WireNames, ReadsTheCommandsAndEventsOfTheFilesShape) {
  auto names = wire_names(kWire);
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names_of(names->commands),
            (std::vector<std::string>{"get_videos_info", "transcribe_videos_batch", "get_logs", "exit_app"}));
  EXPECT_EQ(names_of(names->events),
            (std::vector<std::string>{"video-process-progress", "task-completed", "navigate"}));
  // A type spread over four lines comes back as one, with each line break and its indent reduced
  // to a single space. The quoted "thumbnail" is kept as written.
  EXPECT_EQ(names->commands[1].type,
            R"(Command< { videos: Omit<VideoInfo, "thumbnail">[]; maxConcurrent: number }, BatchTranscription >)");
  // The closing ";" ends the member and is not part of its type.
  EXPECT_EQ(names->commands[3].type, "Command<NoArgs, null>");
}

TEST(WireNames, APayloadFieldAddedElsewhereChangesNothing) {
  std::string wire = kWire;
  // Replacing zero characters inserts the text. The new field lands in VideoProgress, ahead of
  // both interfaces that are read, so it shifts their line numbers but must not alter the names.
  wire.replace(wire.find("  progress: number;\n"), 0, "  message?: string | null;\n");
  auto before = wire_names(kWire);
  auto after = wire_names(wire);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(names_of(after->commands), names_of(before->commands));
  EXPECT_EQ(names_of(after->events), names_of(before->events));
}

// One edit to the wire text: the first occurrence of `from` becomes `to`, and the reader's error
// must contain `error`.
struct Broken {
  const char* what;
  std::string from;
  std::string to;
  std::string error;  // a part of the error text
};

// Each case breaks the valid text in one place, so the error can be traced to that edit alone.
TEST(WireNames, EveryShapeItDoesNotKnowIsAnError) {
  const std::vector<Broken> cases = {
      {"no Commands", "export interface Commands {", "interface Commands {", "no line \"export interface Commands {\""},
      {"a base interface", "export interface Events {", "export interface Events extends Base {",
       "no line \"export interface Events {\""},
      {"Commands twice", "export interface Events {",
       "export interface Commands {\n  x: y;\n}\nexport interface Events {", "appears twice"},
      {"an optional member", "  exit_app: Command", "  exit_app?: Command",
       "line 16: expected \":\" after \"exit_app\""},
      {"a method", "  exit_app: Command<NoArgs, null>;", "  exit_app(): null;", "expected \":\" after \"exit_app\""},
      {"an index signature", "  navigate: string;", "  [name: string]: unknown;", "unrecognised member"},
      {"a single-quoted name", "\"task-completed\":", "'task-completed':", "unrecognised member"},
      {"a missing \";\"", "  navigate: string;", "  navigate: string", "unmatched \"}\""},
      {"an extra \">\"", "WindowCommand<null>;", "WindowCommand<null>>;", "unmatched \">\""},
      {"an unclosed interface", "  navigate: string;\n}", "  navigate: string;\n", "no closing \"}\""},
      {"a name twice", "  navigate: string;", "  navigate: string;\n  navigate: number;", "declared twice"},
      {"an unterminated comment", "/* the path written */", "/* the path written", "unterminated comment"},
      {"a camelCase command", "get_logs:", "getLogs:", "command \"getLogs\" is no snake_case name"},
      {"no events", R"(  "video-process-progress": VideoProgress;
  "task-completed": { task_id: string; result: string | null };
  // The tray's menu asks for a page by its path.
  navigate: string;
)",
       "", "interface Events, line 21: the interface declares no members"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so edits do not pile up.
    std::string wire = kWire;
    const auto at = wire.find(c.from);
    // Catches a case whose `from` no longer matches after kWire is edited. Without the stop,
    // replace would throw at npos instead of naming the case.
    ASSERT_NE(at, std::string::npos) << c.what;
    wire.replace(at, c.from.size(), c.to);
    auto names = wire_names(wire);
    ASSERT_FALSE(names.ok()) << c.what;
    EXPECT_NE(names.error().find(c.error), std::string::npos) << c.what << ": " << names.error();
  }
}

// An interface with members can still yield no command names once the plug-in calls are left out.
// That is an error too, since a contract check over the empty list would pass without testing
// anything.
TEST(WireNames, CommandsOfPlugInCallsAloneAreAnError) {
  const std::string wire = R"(export interface Commands {
  "plugin:window|minimize": WindowCommand<null>;
}
export interface Events {
  navigate: string;
}
)";
  auto names = wire_names(wire);
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error(), "interface Commands holds only plug-in calls");
}

}  // namespace
}  // namespace pelmora::testing
