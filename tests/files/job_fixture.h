// What the tests of the file job share: a fresh directory, the system calls behind a seam that
// can fail, a scripted console, a clock the test sets, and a scheduled keyword.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cipher/core.h"
#include "console/console.h"
#include "files/files.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/clocks.h"
#include "support/faulty_sys.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "support/transformed.h"

namespace tarnwell::files {

// What every test of the file job reaches for by its short name.
namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::read_file;
using testing::write_file;

class JobTest : public ::testing::Test, protected testing::ScriptedConsole {
 protected:
  static constexpr const char* kKeyword = "3A7F19C2";

  // Runs the batch job with these names; the error it raised, if any.
  std::optional<platform::RuntimeError> run_batch(const std::string& in, const std::string& out) {
    filein = in;
    fileout = out;
    try {
      process_files_batch(job);
    } catch (const platform::RuntimeError& e) {
      return e;
    }
    return std::nullopt;
  }

  // Runs the menu's file job on the scripted keys, to its jump back to the menu; the error it
  // raised instead, if any.
  std::optional<platform::RuntimeError> run_interactive() {
    try {
      process_files(job);
    } catch (const console::GotoMainMenu&) {
      return std::nullopt;
    } catch (const platform::RuntimeError& e) {
      return e;
    }
  }

  testing::TempDir dir;
  testing::FaultySys sys;
  testing::SteppingClock clock;
  cipher::KeySchedule ks = cipher::schedule_for(kKeyword);
  cipher::CipherState cs;
  Timer timer;
  OpenFiles files{sys};
  std::string filein;
  std::string fileout;
  FileJob job{con, clock, ks, cs, timer, files, filein, fileout};
};

}  // namespace tarnwell::files
