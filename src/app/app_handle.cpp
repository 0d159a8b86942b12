/*
 * Headless events pass straight to ipc::emit_event, name and payload unchanged.
 */
#include "app/app_handle.hpp"

#include "ipc/events.hpp"

namespace pelmora::app {

void HeadlessApp::emit(const std::string& event, const Json& payload) { ipc::emit_event(event, payload); }

}  // namespace pelmora::app
