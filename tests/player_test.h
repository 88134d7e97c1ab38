// Test support: a fixture that runs the player as a child process in a
// temporary directory of its own, made for each test and removed after it.
// The including test defines QUAVOX_BIN, the player's path.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

class PlayerTest : public ::testing::Test {
 protected:
  // `tag` names the temporary directory, to tell the suites' apart.
  explicit PlayerTest(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override { dir_ = testing_process::MakeTempDir(tag_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The player with `args`, run in the directory.
  testing_process::Result Quavox(std::vector<std::string> args) {
    args.insert(args.begin(), QUAVOX_BIN);
    return testing_process::Run(args, dir_, 120);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The names of the files in the directory.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  std::string dir_;

 private:
  std::string tag_;
};
