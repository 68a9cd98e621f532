// The built program fed input no user would type: a line of a megabyte, NUL bytes, bytes that
// are not UTF-8, and long runs of random bytes. Every run ends in one of its own ways, soon, in
// little memory, and leaves no unfinished file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "testsupport/run_program.h"

// AddressSanitizer keeps shadow memory and quarantined blocks, so a sanitized build's resident
// size says nothing about the program's own; the bound on it holds only for other builds. The
// test is built with the same flags as the program, so it knows which build it runs.
#if defined(__SANITIZE_ADDRESS__)
#define ZD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ZD_ADDRESS_SANITIZER
#define ZD_ADDRESS_SANITIZER 0
#endif

namespace zd::test {
namespace {

constexpr long residentLimitKiB = 16 * 1024;

std::string randomBytes(unsigned seed, size_t size) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// Every screen's default, the floppy-or-hard question's, and Enter at the command-processor
// question and the disk prompt, should they come.
const std::string defaults = "\r\r\r\r\r\r\r\r\r";

struct Case {
  std::string name;
  std::string input;
  std::vector<std::string> arguments;
};

std::vector<Case> hostileInputs() {
  const std::string megabyte(1 << 20, 'x');
  std::vector<Case> cases{
      {"a line of a megabyte", megabyte + "\r", {"DRIVE C"}},
      {"a line of a megabyte, then the defaults", megabyte + "\r" + defaults, {"DRIVE C"}},
      {"NUL bytes between the answers",
       std::string(1000, '\0') + "\r" + std::string("\0\r\0\0\r\0\r\0\0\0\r\r\r\r\r\r\r", 17),
       {"DRIVE A"}},
      {"a megabyte of NUL bytes", std::string(1 << 20, '\0'), {}},
      {"a terminal key sequence that never ends",
       "\x1b[" + std::string(1 << 20, '1') + "~" + defaults,
       {"DRIVE C"}},
      {"bytes that are not UTF-8",
       "\xff\xfe\xc3\x28\r\xe2\x82\r\xf0\x28\x8c\x28\r\xed\xa0\x80\r\xc0\xaf\r\xf8\x88\x80\x80\x80"
       "\r\xe2\r\r\r\r\r\r\r",
       {"DRIVE B"}},
  };
  for (unsigned seed : {1u, 2u, 3u, 20240u}) {
    cases.push_back({"100000 random bytes, seed " + std::to_string(seed),
                     randomBytes(seed, 100000),
                     {"DRIVE", std::string(1, static_cast<char>('A' + seed % 3))}});
  }
  return cases;
}

bool oursOrGiven(const std::string& name) {
  return name == "KV.DEF" || name == "COMMAND.COM" ||
         (name.size() == 12 && name.rfind("KVPR", 0) == 0 && name.substr(6) == "AB.OVR");
}

TEST(HostileInput, EndsSoonInLittleMemoryAndLeavesNoUnfinishedFile) {
  for (const Case& c : hostileInputs()) {
    SCOPED_TRACE(c.name);
    ProgramRun program;
    program.drive('A');
    // The support disk in B: holds the files of every printer, so runs can reach the copies.
    for (const char* number :
         {"01", "11", "16", "02", "12", "03", "13", "04", "14", "05", "15", "50", "71", "08", "18"})
      program.writeFile('B', std::string("KVPR") + number + "AB.OVR", "overlay " + c.name);
    program.writeFile('C', "KV.DEF", "working\r\n");

    RunOptions options;
    options.input = c.input;
    options.arguments = c.arguments;
    options.timeoutSeconds = 10;
    options.measurePeak = true;
    RunResult result = program.run(options);

    EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
    EXPECT_FALSE(result.timedOut);
    // Random keys can meet every ending of the dialogue: completed, a failure report, a break.
    EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 3 ||
                result.status == 4)
        << "status " << result.status << "\n"
        << result.err;
    if (result.status == 1) {
      EXPECT_EQ(result.err.rfind("zidoduva: the input ended before the dialogue did, at ", 0), 0u)
          << result.err;
    }
    // One line on standard error for every ending but completion, none for completion.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), result.status == 0 ? 0 : 1)
        << result.err;
    EXPECT_GE(result.out.size(), 2u);
    if (result.out.size() >= 2) {
      EXPECT_EQ(result.out.substr(result.out.size() - 2), "\f\n");
    }
    for (char drive : {'A', 'B', 'C'})
      for (const std::string& name : program.list(drive))
        EXPECT_TRUE(oursOrGiven(name)) << drive << ": " << name;
    // A KV.DEF is the working one or a complete new one, never part of one.
    for (char drive : {'A', 'B', 'C'}) {
      if (!program.exists(drive, "KV.DEF")) continue;
      std::string definitions = program.readFile(drive, "KV.DEF");
      bool complete = definitions.rfind(".ID ", 0) == 0 && definitions.size() > 2 &&
                      definitions.compare(definitions.size() - 2, 2, "\r\n") == 0 &&
                      definitions.find("~RU ") != std::string::npos;
      EXPECT_TRUE((drive == 'C' && definitions == "working\r\n") || complete) << definitions;
    }

    std::cout << "[ hostile  ] " << c.name << ": status " << result.status << ", peak "
              << result.maxResidentKiB << " KiB\n";
    if (!ZD_ADDRESS_SANITIZER) {
      EXPECT_LT(result.maxResidentKiB, residentLimitKiB);
    }
  }
}

}  // namespace
}  // namespace zd::test
