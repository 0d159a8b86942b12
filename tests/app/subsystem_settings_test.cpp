/*
 * Checks that install_subsystem_settings() hands each part of one combined settings object to the
 * subsystem that reads it through current_settings().
 */
#include "app/subsystem_settings.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "utils/system/process_settings.hpp"

namespace pelmora::app {
namespace {

using namespace std::chrono_literals;

// Each member changed from its default reaches its own subsystem; a snapshot
// taken before stays as it was for whoever holds it.
TEST(SubsystemSettings, EachMemberReachesItsSubsystemAndAHeldSnapshotStays) {
  // Taken before the install, this snapshot must still show the default address at the end, so
  // installing has to replace the published object and not change it in place.
  auto held = current_settings<core::links::DataServiceSettings>();
  SubsystemSettings settings;
  // The values differ from one another, such as 11ms and 12ms for the two busy timeouts and ports
  // 40001 to 40004, so a value delivered to the wrong subsystem fails the comparison.
  settings.services.speech_service_port = 40001;
  settings.gpu_listing.sysfs_root = "/tmp/sys";
  settings.store.busy_timeout = 11ms;
  settings.model_downloads.mirror_base = "http://127.0.0.1:40002";
  settings.ai_providers.openai_base = "http://127.0.0.1:40003";
  settings.knowledge_base.busy_timeout = 12ms;
  settings.data_services.local_service_base = "http://127.0.0.1:40004";
  install_subsystem_settings(settings);

  EXPECT_EQ(current_settings<core::services::ServiceSettings>()->speech_service_port, 40001);
  EXPECT_EQ(current_settings<core::speech::gpu::GpuListingSettings>()->sysfs_root, "/tmp/sys");
  EXPECT_EQ(current_settings<data::StoreSettings>()->busy_timeout, 11ms);
  EXPECT_EQ(current_settings<models::ModelDownloadSettings>()->mirror_base, "http://127.0.0.1:40002");
  EXPECT_EQ(current_settings<ai::ProviderSettings>()->openai_base, "http://127.0.0.1:40003");
  EXPECT_EQ(current_settings<ai::KnowledgeBaseSettings>()->busy_timeout, 12ms);
  EXPECT_EQ(current_settings<core::links::DataServiceSettings>()->local_service_base, "http://127.0.0.1:40004");
  EXPECT_EQ(held->local_service_base, "http://127.0.0.1:38080");
}

}  // namespace
}  // namespace pelmora::app
