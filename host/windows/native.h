#pragma once
// What the Windows host's files share: names between UTF-8 and UTF-16, system errors as the
// errno numbers the program's one table takes, and the checks that keep a DOS name inside its
// drive's folder.

#include <windows.h>

#include <string>
#include <string_view>

namespace zd::host::windows {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The errno number for a system error code.
int errnoOf(DWORD error);
// Sets errno from GetLastError() and returns -1, the way the host functions fail.
int failed();

// Whether one entry of a DOS name can be handed to the system as it is: no device name (CON,
// NUL, COM1 and the rest, with or without an extension), no separator, stream or wildcard
// character, no trailing dot or space the system would drop.
bool plainEntryName(std::string_view name);

// A name-surrogate reparse point (a symbolic link, a junction, a mount point), which leads
// elsewhere; every other reparse point (a cloud placeholder, a deduplicated file) is the file
// itself.
bool leadsElsewhere(DWORD attributes, DWORD reparseTag);

}  // namespace zd::host::windows
