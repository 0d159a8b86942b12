/*
 * Passes a windowless run's events on to the process-wide sink.
 */
#include "ipc/app_handle.hpp"

#include "ipc/events.hpp"

namespace pelmora::ipc {

void HeadlessApp::emit(const std::string& event, const Json& payload) { emit_event(event, payload); }

}  // namespace pelmora::ipc
