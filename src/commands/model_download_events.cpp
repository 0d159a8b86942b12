#include "commands/model_download_events.hpp"

#include "ipc/events.hpp"
#include "ipc/records/model_records.hpp"
#include "utils/runtime.hpp"

namespace pelmora::commands {

ipc::Answer download_model_for_page(const models::ModelDownloadPlan& plan, const std::string& event) {
  auto report = [&event](const models::ModelDownloadStep& step) {
    try {
      ipc::emit_event(event, ipc::to_json(step));
    } catch (...) {
      // The download goes on whether or not the page heard it.
    }
  };
  CancelFlag never_cancelled;  // no command stops a model download
  auto job = runtime::spawn_blocking([&] { return models::download_model_files(plan, report, never_cancelled); });
  auto outcome = job.get();
  if (!outcome) return err(outcome.error());
  return Json(nullptr);
}

}  // namespace pelmora::commands
