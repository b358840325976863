#pragma once
// What start-up builds once on its context thread: the compiled configuration with the
// interface's file table.
#include <span>

#include "config/app_config.h"
#include "config/embedded_assets.h"

namespace velmor {

struct ApplicationContext {
  const AppConfig* config;
  std::span<const EmbeddedAsset> assets;
};

ApplicationContext build_application_context();

}  // namespace velmor
