#pragma once
// Every subsystem's outside addresses, ports and time limits, gathered here, the
// one place that knows them all. Each member's defaults are the real values; a
// test executable hands the app its own before it starts.
#include "ai/knowledge/knowledge_base_settings.hpp"
#include "ai/provider_settings.hpp"
#include "core/links/data_service_settings.hpp"
#include "core/services/service_settings.hpp"
#include "core/speech/gpu/gpu_listing_settings.hpp"
#include "data/store_settings.hpp"
#include "models/model_download_settings.hpp"

namespace pelmora::app {

struct SubsystemSettings {
  core::services::ServiceSettings services;
  core::speech::gpu::GpuListingSettings gpu_listing;
  data::StoreSettings store;
  models::ModelDownloadSettings model_downloads;
  ai::ProviderSettings ai_providers;
  ai::KnowledgeBaseSettings knowledge_base;
  core::links::DataServiceSettings data_services;
};

// Installs each member for its subsystem; runs first, before any of them is read.
void install_subsystem_settings(const SubsystemSettings& settings);

}  // namespace pelmora::app
