#include "commands/model_download_events.hpp"

#include "commands/job_lane.hpp"
#include "ipc/records/model_records.hpp"

namespace pelmora::commands {

ipc::Answer download_model_for_page(const models::ModelDownloadPlan& plan, std::string_view event) {
  // Not a queue task: it only shares the long jobs' emit path.
  auto report = [event](const models::ModelDownloadStep& step) {
    emit_page_event(event, [&] { return ipc::to_json(step); });
  };
  CancelFlag never_cancelled;  // no command stops a model download
  // The download is the command's whole work: its own lane thread runs it rather
  // than wait for a blocking-pool thread to.
  if (auto outcome = models::download_model_files(plan, report, never_cancelled); !outcome)
    return err(outcome.error());
  return Json(nullptr);
}

}  // namespace pelmora::commands
