#pragma once
// The front end's built files, compiled into the executable by tools/embed_assets
// (see cmake/web.cmake). Each executable links one such table.
#include "platform/asset_table.hpp"

namespace pelmora::manifest {

const platform::AssetTable& embedded_asset_table();

}  // namespace pelmora::manifest
