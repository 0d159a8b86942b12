#include "support/call_command.hpp"

#include <future>

namespace pelmora::testing {

ipc::Answer call_command(const ipc::Dispatcher& dispatcher, const std::string& name, const std::string& json,
                         std::shared_ptr<app::AppHandle> app) {
  std::promise<ipc::Answer> done;
  auto answer = done.get_future();
  ipc::Invocation invocation{name, ipc::Payload{Json::parse(json), false, {}},
                             [&done](ipc::Answer a) { done.set_value(std::move(a)); }, std::move(app)};
  dispatcher.invoke_or_reject(std::move(invocation));
  return answer.get();
}

}  // namespace pelmora::testing
