// The recorder's tests: a recording named in a folder of the test's own.
#pragma once

#include "platform/record.h"
#include "tests/support/environment.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

class Recorder : public ::testing::Test {
  protected:
    void SetUp() override {
        Environment_.Set("CUBE3D_RECORD", File_.c_str());
    }
    void TearDown() override {
        record::Close();
    }
    testsupport::ScopedEnvironment Environment_;
    // The names in the folder.
    std::set<std::string> Names() const {
        std::set<std::string> All;
        for (const auto &Entry : std::filesystem::directory_iterator(Folder_.Path())) {
            All.insert(Entry.path().filename().string());
        }
        return All;
    }
    void PutEarlierFile() const {
        std::ofstream(File_) << Earlier_;
    }
    testsupport::TempFolder Folder_;
    std::string File_ = (Folder_.Path() / "run.gif").string();
    const std::string Earlier_ = "an earlier recording";
};
