/*
 * Looks a command up by name and runs its handler, either on the calling thread or as a task in
 * the lane for its kind. Both ways end in `run`, which turns a handler's exception into an error
 * answer and hands it to `respond`. The table has no lock and tasks keep pointers into it, so
 * commands must be added before calls begin, and the dispatcher must outlive its tasks.
 */
#include "ipc/dispatcher.hpp"

#include <future>
#include <mutex>
#include <stdexcept>

#include "utils/log/logger.hpp"
#include "utils/system/runtime.hpp"

namespace pelmora::ipc {

namespace {

runtime::Lane lane_of(CommandKind kind) {
  switch (kind) {
    case CommandKind::Local: return runtime::Lane::Local;
    case CommandKind::Network: return runtime::Lane::Network;
    case CommandKind::Sync:
    case CommandKind::Quick: break;
  }
  return runtime::Lane::Quick;
}

}  // namespace

void Dispatcher::add(std::string name, CommandKind kind, Handler handler) {
  // A name added twice keeps the later kind and handler.
  commands_.insert_or_assign(std::move(name), Command{kind, std::move(handler)});
}

bool Dispatcher::contains(std::string_view name) const { return commands_.count(std::string(name)) != 0; }

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  // The table is unordered, so the names come in no particular order.
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

Answer run_guarded(std::string_view command, const Handler& handler, const Call& call) {
  std::string what;
  try {
    return handler(call);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown error";
  }
  log::error("Command {} threw an exception: {}", command, what);
  return err(std::move(what));
}

void Dispatcher::run(const Command& command, const CommandCall& call, const std::shared_ptr<AppHandle>& app) {
  ArgReader args(call);
  Answer answer = run_guarded(call.command, command.handler, Call{args, app});
  // Runs outside the guard: only exceptions of the handler become answers, not those of `respond`.
  if (call.respond) call.respond(std::move(answer));
}

void Dispatcher::invoke(CommandCall call, std::shared_ptr<AppHandle> app) const {
  // Exact bytes: no trimming, no case folding.
  auto it = commands_.find(call.command);
  if (it == commands_.end()) {
    if (call.respond) call.respond(err(calls::command_not_found_text(call.command)));
    return;
  }
  const Command* command = &it->second;
  if (command->kind == CommandKind::Sync) return run(*command, call, app);
  // The task owns the call and the application handle, because `run` builds an ArgReader that
  // refers into the call while the handler works.
  auto task = [command, call = std::move(call), app = std::move(app)] { run(*command, call, app); };
  runtime::spawn(lane_of(command->kind), std::move(task));
}

Answer Dispatcher::call(CommandCall call, std::shared_ptr<AppHandle> app) const {
  auto done = std::make_shared<std::promise<Answer>>();
  auto once = std::make_shared<std::once_flag>();
  auto answer = done->get_future();
  // Setting a promise twice throws, so the flag lets only the first answer through. The lambda
  // shares ownership of both, which keeps them alive even if this function returns while `respond`
  // is still finishing.
  call.respond = [done, once](Answer a) { std::call_once(*once, [&] { done->set_value(std::move(a)); }); };
  invoke(std::move(call), std::move(app));
  return answer.get();
}

}  // namespace pelmora::ipc
