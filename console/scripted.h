#pragma once
// The scripted front end: keys come from standard input through the one key decoder (every form
// a terminal sends acts as its key; a refused byte is no key and rings nothing), and a
// transcript of the print window goes to standard output, one snapshot before every clearing of
// a window that holds anything but blanks and one when the dialogue ends. An input that yields
// no key in keylessInputLimit bytes counts as ended.

#include <string>
#include <string_view>

#include "console/frontend.h"
#include "host/process.h"
#include "model/key_decoder.h"

namespace zd {

inline constexpr size_t keylessInputLimit = size_t{1} << 20;

// Rows 1 to 24 as UTF-8, trailing blanks removed, a line feed after each, trailing empty rows
// left out, then a line holding only a form feed.
std::string snapshot(const Screen& screen);

class ScriptedFrontEnd final : public FrontEnd {
 public:
  // Keys read from input, transcript written to output (standard input and output).
  ScriptedFrontEnd(host::Stream input, host::Stream output);
  // In memory, for tests: keys from script, transcript appended to *transcript.
  ScriptedFrontEnd(std::string script, std::string* transcript);

  void show(const Screen& screen) override;
  Key waitKey(const Screen& screen) override;
  void discardTypedAhead() override {}
  void beforeClear(const Screen& screen) override;
  void deliver() override { flush(); }
  void finish(const Screen& screen) override;
  bool interactive() const override { return false; }

 private:
  bool fill();  // reads more input into the decoder; false at its end
  void write(std::string_view bytes);
  void flush();  // writes out what write() has buffered

  host::Stream input_{-1};
  host::Stream output_{-1};
  std::string script_;
  size_t scriptPos_ = 0;
  std::string* transcript_ = nullptr;
  KeyDecoder decoder_;
  bool inputEnded_ = false;
  size_t readWithoutKey_ = 0;  // bytes read since the last key
  std::string buffered_;
  bool outputClosed_ = false;
};

}  // namespace zd
