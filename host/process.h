#pragma once
// The process as the program sees it, whatever the host: its standard streams, whether they are
// a terminal, the signals that end a run in order, the environment, and which other processes
// hold a disk image open. Errors are host errno numbers.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_identity.h"
#include "host/image_file.h"

namespace zd::host {

// A stream the process reads or writes by number: 0, 1 and 2 are standard input, output and
// error; a test may name any other it opened.
struct Stream {
  int number;
};
inline constexpr Stream standardInput{0};
inline constexpr Stream standardOutput{1};
inline constexpr Stream standardError{2};

// One read or write: count bytes moved, or the errno that stopped it (EINTR when a handled
// signal came). A read of 0 bytes and no error is the end of the input.
struct Transfer {
  size_t count = 0;
  int error = 0;
};

// Reads what the stream holds, waiting for it when it holds nothing yet (a non-blocking input
// too, without spinning); a signal that installSignalHandlers handles ends the wait with EINTR.
Transfer readSome(Stream stream, std::span<char> into);
// Writes a part of bytes. When the reader is full it waits until it is not and moves nothing:
// EAGAIN, try again (a signal ends the wait with EINTR).
Transfer writeSome(Stream stream, std::string_view bytes);
// Whether a write could go through at once, for a run that must not wait any longer.
bool writableNow(Stream stream);
// Writes all of bytes: 0, or the errno of the failure (EIO for a write that moved nothing).
int writeAll(Stream stream, std::string_view bytes);
bool isTerminal(Stream stream);
// Which file the stream is; nullopt when it is closed or is no file.
std::optional<FileIdentity> identityOf(Stream stream);
// A standard stream closed at start is opened on the null device, so that the first file the
// program opens does not take its number and receive the transcript. Output opened for reading
// cannot be written, so a closed standard output still ends the run as one that closed early.
void holdStandardStreams();

// Every signal whose default action would end the process and that can be caught without harm
// ends the run in an orderly way instead: the handler only notes the signal
// (model/interruption.h) and interrupts a blocking call, and the run ends at its next safe
// point with status 128 plus the signal. A closed standard output is a write error, not a
// signal (ignoreBrokenPipe); a write beyond the file-size limit fails as on a full disk. The
// faults a handler cannot return from keep their default action.
void installSignalHandlers();
// The signals installSignalHandlers handles.
std::vector<int> handledSignals();
// Makes a write to a reader that went away fail instead of ending the process.
void ignoreBrokenPipe();
// "SIGTERM", the same in every locale; "signal N" for one without a common name.
std::string signalName(int signal);
// The text of a host error, as the C library has it.
std::string errorText(int error);

// The local time of day now, for the dates a file system keeps.
struct LocalTime {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};
LocalTime localTimeNow();

// The variable's value; nullptr when it is not set. Valid until the environment changes.
const char* environmentValue(const char* name);

// A process that holds an image open.
struct ImageHolder {
  long pid = 0;
  std::string program;  // the name the process table gives it
};

// The image as the look at the start knows it, before opening it: nullopt when the path is no
// regular file or the host cannot say where it is.
std::optional<ListedImage> listedImageAt(const std::string& path);

// The processes that hold the image open, this one and other runs of this very program (the
// write lock keeps those apart) left out, in the order of the table; nullopt where the host has
// no process table to read. A process table's root (on Linux /proc) may be given by a test. The
// scan compares each descriptor's listed text with the image's first and asks for the identity
// of candidates only, so that a file on a dead network mount held by some other process cannot
// make it wait.
std::optional<std::vector<ImageHolder>> holdersOf(const ListedImage& image,
                                                  const std::string& processTable = "/proc");

// "dosbox (process 4711)", several joined by ", ".
std::string describeHolders(const std::vector<ImageHolder>& holders);

}  // namespace zd::host
