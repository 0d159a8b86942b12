#pragma once
// The start-up steps that need no window, shared by the desktop run and `--invoke`.
namespace pelmora::app {

// Paths, first run, logging; failures go to standard error and start-up goes on.
void prepare_process();

}  // namespace pelmora::app
