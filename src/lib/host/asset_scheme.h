#pragma once

#include <webkit2/webkit2.h>

#include "config/asset_table.h"

namespace zarvo::host {

// Serves the app origin (zarvo://app/...) from the embedded asset table:
// decompressed on every request, never read from the file system, and sent
// without a content-security-policy header. The scheme is marked secure and
// CORS-enabled so module scripts and local storage work as on https. The
// table must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const config::AssetTable& assets);

}  // namespace zarvo::host
