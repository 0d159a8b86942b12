#pragma once
namespace pelmora::app {

// The process's run: headless `--invoke`, or the desktop window. Returns the exit code.
int run_app(int argc, char** argv);

}  // namespace pelmora::app
