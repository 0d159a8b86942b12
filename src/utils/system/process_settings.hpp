#pragma once
// One process-wide value per settings type: a subsystem's outside addresses, ports
// and time limits. app/ installs every subsystem's at start-up; tests install their
// own for the subsystem they redirect. Until then a reader gets the type's defaults.
#include <atomic>
#include <memory>
#include <utility>

namespace pelmora {
namespace detail {

template <class Settings>
std::atomic<std::shared_ptr<const Settings>>& settings_slot() {
  static std::atomic<std::shared_ptr<const Settings>> slot{std::make_shared<const Settings>()};
  return slot;
}

}  // namespace detail

// A snapshot that stays valid while held, even if new settings are installed meanwhile.
template <class Settings>
std::shared_ptr<const Settings> current_settings() {
  return detail::settings_slot<Settings>().load();
}

template <class Settings>
void install_settings(Settings settings) {
  detail::settings_slot<Settings>().store(std::make_shared<const Settings>(std::move(settings)));
}

}  // namespace pelmora
