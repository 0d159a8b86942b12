#pragma once
// The test mode's redirection of the platform's hosts, read from the same
// variables the local link service reads (ZALIQO_WEB_BASE, ZALIQO_IES_BASE), so
// one loopback stand-in serves the app and the service alike.

namespace pelmora::driven {

// Call once at start-up, before any subsystem reads the environment.
void apply_test_environment();

}  // namespace pelmora::driven
