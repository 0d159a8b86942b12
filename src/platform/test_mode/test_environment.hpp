#pragma once
// The test mode's redirection of the platform's hosts, read from the same
// variables the local link service reads (ZALIQO_WEB_BASE, ZALIQO_IES_BASE), so
// one loopback stand-in serves the app and the service alike. Only with
// PELMORA_TEST_DRIVER=1; no IPC command reaches it.

namespace pelmora::platform {

// Call once at start-up, before any subsystem reads the environment.
void apply_test_environment_if_asked();

}  // namespace pelmora::platform
