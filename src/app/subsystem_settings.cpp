/*
 * Passes the settings on member by member, the argument's type telling install_settings which
 * subsystem is meant. A member added to the struct takes effect only with a line here.
 */
#include "app/subsystem_settings.hpp"

#include "utils/system/process_settings.hpp"

namespace pelmora::app {

void install_subsystem_settings(const SubsystemSettings& settings) {
  install_settings(settings.services);
  install_settings(settings.gpu_listing);
  install_settings(settings.store);
  install_settings(settings.model_downloads);
  install_settings(settings.ai_providers);
  install_settings(settings.knowledge_base);
  install_settings(settings.data_services);
}

}  // namespace pelmora::app
