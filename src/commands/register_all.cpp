#include "commands/register_all.hpp"

namespace pelmora::commands {

void register_all(ipc::Dispatcher& dispatcher) {
  (void)dispatcher;
  // One line per command family, in the order of the families.
}

const ipc::Dispatcher& command_table() {
  static const ipc::Dispatcher table = [] {
    ipc::Dispatcher d;
    register_all(d);
    return d;
  }();
  return table;
}

}  // namespace pelmora::commands
