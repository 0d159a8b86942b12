#pragma once
// The command table and the dispatch of one call: match the name, decode, run, answer.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calls/command_call.hpp"
#include "ipc/args.hpp"

namespace pelmora::ipc {

using calls::Answer;
using calls::CommandCall;

class AppHandle;

// Sync: answered on the calling thread (the bridge's reader thread, never the
// window's), in call order. The others are tasks in the runtime's lane for what
// they wait on, so slow calls of one kind never hold back another:
// Quick: memory, settings, the task queue, small local files and SQLite.
// Local: local disk and CPU work (documents, knowledge base, exports, media probes).
// Network: other machines and services (providers, data services, downloads,
// the speech service); a bounded lane whose excess waits in its queue.
enum class CommandKind { Sync, Quick, Local, Network };

// What a handler sees of its call.
struct Call {
  const ArgReader& args;
  const std::shared_ptr<AppHandle>& app;
};

using Handler = std::function<Answer(const Call&)>;

class Dispatcher {
 public:
  void add(std::string name, CommandKind kind, Handler handler);

  // Answers the call through its `respond`: here (sync), by a task on the async
  // runtime, or at once with "Command … not found" when the name is no command.
  // `app` is the application the call came from (window, tray, exit).
  void invoke(CommandCall call, std::shared_ptr<AppHandle> app) const;

  // invoke(), then waits for the answer (runs without a page: --invoke, tests).
  // The call's own `respond` is not used.
  Answer call(CommandCall call, std::shared_ptr<AppHandle> app) const;

  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Command {
    CommandKind kind;
    Handler handler;
  };
  static void run(const Command& command, const CommandCall& call, const std::shared_ptr<AppHandle>& app);

  std::unordered_map<std::string, Command> commands_;
};

// Runs a handler body, turning an escaping exception into its error text; the log
// keeps the command's name beside it, since the page sees only the text.
Answer run_guarded(std::string_view command, const Handler& handler, const Call& call);

}  // namespace pelmora::ipc
