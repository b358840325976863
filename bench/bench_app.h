#pragma once
// A host with no windows and no listeners, for benchmarks that call commands through the real
// dispatcher.
#include <filesystem>

#include "shell/app_handle.h"

namespace velmor {

class BenchApp : public AppHandle {
 public:
  explicit BenchApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  DirResult app_data_dir() override { return dir_; }
  DirResult app_config_dir() override { return dir_; }
  void emit_all(std::string_view, const OrderedJson&) override {}
  void emit_to(std::string_view, std::string_view, const OrderedJson&) override {}
  AppWindow* window(std::string_view) override { return nullptr; }

 private:
  std::filesystem::path dir_;
};

}  // namespace velmor
