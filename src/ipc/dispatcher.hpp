#pragma once
// The command table and the dispatch of one call: match the name, decode, run, answer.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ipc/args.hpp"
#include "ipc/invocation.hpp"

namespace pelmora::ipc {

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

std::string command_not_found_text(std::string_view name);

class Dispatcher {
 public:
  void add(std::string name, CommandKind kind, Handler handler);

  // Returns false (and drops the call) when the name is no command; otherwise the
  // call is answered here (sync) or by a task on the async runtime (async).
  bool invoke(Invocation invocation) const;

  // invoke(), answering an unknown name with "Command {} not found" itself.
  void invoke_or_reject(Invocation invocation) const;

  // invoke_or_reject(), then waits for the answer (runs without a page: --invoke, tests).
  Answer call(std::string command, Payload payload, std::shared_ptr<AppHandle> app) const;

  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Command {
    CommandKind kind;
    Handler handler;
  };
  static void run(const Command& command, Invocation& invocation);

  std::unordered_map<std::string, Command> commands_;
};

// Runs a handler body, turning an escaping exception into its error text.
Answer run_guarded(const Handler& handler, const Call& call);

}  // namespace pelmora::ipc
