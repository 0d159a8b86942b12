/*
 * Runs the manifest builder on a pthread, because std::thread offers no way to choose the stack
 * size. The caller's manifest is filled in through a pointer and read only after the join, so no
 * lock is needed. A failure on either thread ends the process, so a returned manifest is a
 * completed one.
 */
#include "app/manifest_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

#include "app/fatal.hpp"
#include "manifest/build_app_manifest.hpp"

namespace pelmora::app {
namespace {

constexpr std::size_t kManifestStack = 8 * 1024 * 1024;
// Linux allows 15 characters and a terminating null in a thread name; this one has exactly 15.
constexpr const char* kThreadName = "gen-app-context";  // creates the generated application context

void* build(void* out) {
  ::pthread_setname_np(::pthread_self(), kThreadName);
  // An exception must not leave a thread's start function, so both handlers end the process here.
  try {
    *static_cast<platform::AppManifest*>(out) = manifest::build_app_manifest();
  } catch (const std::exception& e) {
    fatal_startup_error(std::string("thread '") + kThreadName + "' failed: " + e.what() +
                        "\ncreating the generated application context failed fatally");
  } catch (...) {
    fatal_startup_error(std::string("thread '") + kThreadName +
                        "' failed\ncreating the generated application context failed fatally");
  }
  return nullptr;
}

}  // namespace

platform::AppManifest build_manifest_on_thread() {
  platform::AppManifest manifest;
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  // The pthread calls return their error number instead of setting errno; rc keeps the first
  // failure for strerror, and no thread is started when the stack size is refused.
  int rc = ::pthread_attr_setstacksize(&attr, kManifestStack);
  pthread_t thread{};
  // The thread writes into this function's local, which outlives it because of the join below.
  if (rc == 0) rc = ::pthread_create(&thread, &attr, build, &manifest);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) fatal_startup_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  rc = ::pthread_join(thread, nullptr);
  if (rc != 0) fatal_startup_error(std::string("failed to join the manifest thread: ") + std::strerror(rc));
  return manifest;
}

}  // namespace pelmora::app
