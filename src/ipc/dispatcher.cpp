#include "ipc/dispatcher.hpp"

#include <fmt/format.h>

#include <future>
#include <mutex>
#include <stdexcept>

#include "utils/runtime.hpp"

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

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

void Dispatcher::add(std::string name, CommandKind kind, Handler handler) {
  commands_.insert_or_assign(std::move(name), Command{kind, std::move(handler)});
}

bool Dispatcher::contains(std::string_view name) const { return commands_.count(std::string(name)) != 0; }

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

Answer run_guarded(const Handler& handler, const Call& call) {
  try {
    return handler(call);
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  } catch (...) {
    return err(std::string("unknown error"));
  }
}

void Dispatcher::run(const Command& command, Invocation& invocation) {
  ArgReader args(invocation.command, invocation.payload);
  Call call{args, invocation.app};
  Answer answer = run_guarded(command.handler, call);
  if (invocation.respond) invocation.respond(std::move(answer));
}

bool Dispatcher::invoke(Invocation invocation) const {
  // Exact bytes: no trimming, no case folding.
  auto it = commands_.find(invocation.command);
  if (it == commands_.end()) return false;
  const Command* command = &it->second;
  if (command->kind == CommandKind::Sync) {
    run(*command, invocation);
    return true;
  }
  auto task = [command, inv = std::move(invocation)]() mutable { run(*command, inv); };
  runtime::spawn(lane_of(command->kind), std::move(task));
  return true;
}

void Dispatcher::invoke_or_reject(Invocation invocation) const {
  auto respond = invocation.respond;
  std::string name = invocation.command;
  if (!invoke(std::move(invocation)) && respond) respond(err(command_not_found_text(name)));
}

Answer Dispatcher::call(std::string command, Payload payload, std::shared_ptr<AppHandle> app) const {
  auto done = std::make_shared<std::promise<Answer>>();
  auto once = std::make_shared<std::once_flag>();
  auto answer = done->get_future();
  Invocation invocation{std::move(command), std::move(payload),
                        [done, once](Answer a) { std::call_once(*once, [&] { done->set_value(std::move(a)); }); },
                        std::move(app)};
  invoke_or_reject(std::move(invocation));
  return answer.get();
}

}  // namespace pelmora::ipc
