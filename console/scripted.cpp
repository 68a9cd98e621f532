#include "console/scripted.h"

#include <algorithm>
#include <cerrno>

#include "host/process.h"
#include "model/cp437.h"
#include "model/interruption.h"

namespace zd {
namespace {

constexpr size_t readChunk = 4096;
// Snapshots are gathered up to this size before they are written; a read of more keys writes
// them out first, so a program that answers screen by screen always sees the one it answers.
constexpr size_t writeChunk = 64 * 1024;

bool windowIsBlank(const Screen& screen) {
  for (int row = 1; row <= Screen::windowRows; ++row)
    for (int column = 1; column <= Screen::columns; ++column)
      if (screen.cell(row, column).code != 32) return false;
  return true;
}

}  // namespace

std::string snapshot(const Screen& screen) {
  std::string text;
  text.reserve(Screen::windowRows * (Screen::columns + 1));
  size_t kept = 0;  // the length of text up to the last row with anything on it
  for (int row = 1; row <= Screen::windowRows; ++row) {
    int last = Screen::columns;
    while (last >= 1 && screen.cell(row, last).code == 32) --last;
    for (int column = 1; column <= last; ++column) {
      uint8_t code = screen.cell(row, column).code;
      if (code >= 32 && code < 127)
        text += static_cast<char>(code);  // most of every screen: its glyph is itself
      else
        appendUtf8(text, code);
    }
    text += '\n';
    if (last >= 1) kept = text.size();
  }
  text.resize(kept);
  text += "\f\n";
  return text;
}

ScriptedFrontEnd::ScriptedFrontEnd(host::Stream input, host::Stream output)
    : input_(input), output_(output) {}

ScriptedFrontEnd::ScriptedFrontEnd(std::string script, std::string* transcript)
    : script_(std::move(script)), transcript_(transcript) {}

void ScriptedFrontEnd::show(const Screen&) {}

Key ScriptedFrontEnd::waitKey(const Screen&) {
  throwIfSignalled();
  for (;;) {
    while (std::optional<KeyInput> input = decoder_.next()) {
      if (input->kind != KeyInput::pressed) continue;
      readWithoutKey_ = 0;
      return input->key;
    }
    // An input that only ever holds no keys (NUL bytes, broken sequences) is as good as ended.
    if (readWithoutKey_ >= keylessInputLimit || !fill())
      throw InputEnded{InputEnded::Cause::scriptEnded};
  }
}

bool ScriptedFrontEnd::fill() {
  if (inputEnded_) return false;
  if (transcript_ != nullptr) {
    // Fed in pieces like a descriptor's reads, so that sequences split between reads are met.
    size_t end = std::min(script_.size(), scriptPos_ + readChunk);
    readWithoutKey_ += end - scriptPos_;
    decoder_.feed(std::string_view(script_).substr(scriptPos_, end - scriptPos_));
    scriptPos_ = end;
    if (scriptPos_ == script_.size()) {
      decoder_.finish();
      inputEnded_ = true;
    }
    return true;
  }

  flush();
  char bytes[readChunk];
  for (;;) {
    // A signal that arrived just before the read is not seen by it as EINTR.
    throwIfSignalled();
    host::Transfer read = host::readSome(input_, bytes);
    if (read.count > 0) {
      readWithoutKey_ += read.count;
      decoder_.feed(std::string_view(bytes, read.count));
      return true;
    }
    if (read.error == EINTR) {
      throwIfSignalled();
      continue;
    }
    // The end of the input, or an input that can no longer be read: either way no more keys.
    // A signal that closed the input on its way (the writer of a pipeline stopped) wins.
    throwIfSignalled();
    decoder_.finish();
    inputEnded_ = true;
    return true;
  }
}

void ScriptedFrontEnd::beforeClear(const Screen& screen) {
  if (!windowIsBlank(screen)) write(snapshot(screen));
}

void ScriptedFrontEnd::finish(const Screen& screen) {
  write(snapshot(screen));
  flush();
}

void ScriptedFrontEnd::write(std::string_view bytes) {
  if (transcript_ != nullptr) {
    transcript_->append(bytes);
    return;
  }
  buffered_.append(bytes);
  if (buffered_.size() >= writeChunk) flush();
}

void ScriptedFrontEnd::flush() {
  if (transcript_ != nullptr) return;
  if (outputClosed_) throw InputEnded{InputEnded::Cause::outputClosed};
  size_t done = 0;
  // What was written leaves the buffer even when a signal cuts the writing short, so that the
  // last snapshot written on the way out does not repeat it.
  auto dropWritten = [&] { buffered_.erase(0, done); };
  while (done < buffered_.size()) {
    // A run already ended by a signal writes its last snapshot only where that cannot wait: a
    // write into a stalled reader would wait for good, no second signal coming to end it.
    if (pendingSignal() != 0 && !host::writableNow(output_)) {
      dropWritten();
      throwIfSignalled();
    }
    host::Transfer written = host::writeSome(output_, std::string_view(buffered_).substr(done));
    if (written.count > 0) {
      done += written.count;
      // A signal cuts a write to a stalled reader short without an error: the next write
      // would wait again, and the signal with it.
      if (done < buffered_.size() && pendingSignal() != 0) {
        dropWritten();
        throwIfSignalled();
      }
      continue;
    }
    // Interrupted, or the reader was full and has room now.
    if (written.error == EINTR || written.error == EAGAIN) {
      if (pendingSignal() != 0) {
        dropWritten();
        throwIfSignalled();
      }
      continue;
    }
    // EPIPE and every other error: the reader is gone, and the transcript with it.
    outputClosed_ = true;
    buffered_.clear();
    throw InputEnded{InputEnded::Cause::outputClosed};
  }
  buffered_.clear();
}

}  // namespace zd
