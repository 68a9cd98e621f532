// The README and the man page explain every failure code the way the line on standard error
// names it: both tables come from the one table of meanings, and a code added there without its
// documentation fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "model/failure.h"

namespace zd {
namespace {

std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(ZIDODUVA_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every '-' of a man page's text is written "\-", so that it stays a minus sign.
std::string manText(std::string_view text) {
  std::string escaped;
  for (char c : text) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
  return escaped;
}

TEST(Documentation, EveryFailureCodeIsExplainedInTheReadmeAndTheManPage) {
  const std::string readme = sourceFile("README.md");
  const std::string manPage = sourceFile("doc/zidoduva.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manPage.empty());
  for (const FailureMeaning& entry : failureMeanings()) {
    SCOPED_TRACE(entry.code);
    const std::string code = std::to_string(entry.code);
    EXPECT_NE(readme.find("\n| " + code + " | " + entry.meaning + " | " + entry.cause + " | " +
                          entry.remedy + " |\n"),
              std::string::npos);
    EXPECT_NE(
        manPage.find(".TP\n.B " + code + "\n" + manText(entry.meaning) + ": " +
                     manText(entry.cause) + ".\nWhat to do: " + manText(entry.remedy) + ".\n"),
        std::string::npos);
  }
  // The codes the file and drive operations end with, each once.
  std::string codes;
  for (const FailureMeaning& entry : failureMeanings()) codes += std::to_string(entry.code) + " ";
  EXPECT_EQ(codes, "50 53 57 61 67 68 70 71 72 75 76 ");
}

}  // namespace
}  // namespace zd
