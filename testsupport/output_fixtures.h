#pragma once
// A dialogue in memory for the output stages' tests: drives A to E mapped to fresh temporary
// directories, Files over them, and a Console over the in-memory scripted front end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/scripted.h"
#include "dos/drive_map.h"
#include "dos/files.h"
#include "interview/answers.h"
#include "testsupport/screen_rows.h"
#include "testsupport/temp_dir.h"

namespace zd::testing {

class OutputStage : public ::testing::Test {
 protected:
  // Every SetUp gives fresh drives; a test may tear down and set up again between its cases.
  void SetUp() override {
    temp_.emplace("output");
    root_ = temp_->path();
    for (char d : std::string("ABCDE")) {
      std::filesystem::create_directory(root_ / std::string(1, d));
      settings_.drives[d - 'A'] = (root_ / std::string(1, d)).string();
    }
    settings_.currentDrive = 'C';
  }
  void TearDown() override {
    console_.reset();
    frontEnd_.reset();
    files_.reset();
    temp_.reset();
  }

  // Starts the dialogue with these keys and this command tail.
  void start(std::string script = "", Text tail = "") {
    files_ = std::make_unique<Files>(settings_);
    frontEnd_ = std::make_unique<ScriptedFrontEnd>(std::move(script), &transcript_);
    console_ = std::make_unique<Console>(*frontEnd_, DisplayKind::vga, std::move(tail));
  }
  Console& console() { return *console_; }
  Files& files() { return *files_; }

  std::filesystem::path hostPath(char drive, const std::string& name) const {
    return root_ / std::string(1, drive) / name;
  }
  void put(char drive, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(hostPath(drive, name).parent_path());
    std::ofstream(hostPath(drive, name), std::ios::binary) << bytes;
  }
  // The file as the drive holds it once the files completed so far are put in place, as the
  // run's ending does.
  std::optional<std::string> get(char drive, const std::string& name) const {
    if (files_) files_->commitAll();
    std::ifstream in(hostPath(drive, name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A screen row as text, trailing blanks dropped.
  std::string row(int r) const { return screentest::rowText(console_->screen(), r); }
  int colorAt(int r, int c) const { return console_->screen().cell(r, c).color; }

  DriveMap settings_;
  std::optional<test::TempDir> temp_;
  std::filesystem::path root_;
  std::string transcript_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<ScriptedFrontEnd> frontEnd_;
  std::unique_ptr<Console> console_;
};

}  // namespace zd::testing
