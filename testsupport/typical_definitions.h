#pragma once
// The definitions file of an Epson FX run with every default: LPT1, no expanded memory, 8 inches,
// no mouse, a 640 by 350 colour display, printed circles, a hard disk on C: and the command
// processor at C:\COMMAND.COM. The two speed lines stand as their dot commands alone, since
// their figures depend on the machine.

#include <string>
#include <vector>

namespace zd::test {

// A definitions file with the figures of its two speed lines dropped (".FR" and ".SC" alone), so
// that the files of two runs, or a file and typicalDefinitions, compare equal.
inline std::string withoutSpeedFigures(const std::string& definitions) {
  std::string masked;
  size_t start = 0;
  while (start < definitions.size()) {
    size_t end = definitions.find("\r\n", start);
    end = end == std::string::npos ? definitions.size() : end + 2;
    std::string line = definitions.substr(start, end - start);
    if (line.starts_with(".FR ")) line = ".FR\r\n";
    if (line.starts_with(".SC ")) line = ".SC\r\n";
    masked += line;
    start = end;
  }
  return masked;
}

inline const std::vector<std::string> typicalDefinitions{
    ".ID FX,80,11,2,0,1,2/N",
    ".cm DO NOT CHANGE THE I.D. LINE UNLESS YOU KNOW WHAT ALL OF IT MEANS!",
    ".PB 2",
    ".AR 15,9",
    ".MO OFF",
    ".IB OFF",
    ".CO 14,2,2",
    ".NV ON",
    ".SS 8,4",
    ".KR ON",
    ".SW 3",
    ".FR",
    ".SC",
    ".F1 .BF NRM.KV",
    ".F2 .BF NRM.KVI",
    ".F3 .BF QLT.KV",
    ".F4 .BF QLT.KVI",
    ".F5 .BF RUNDEL1.KV",
    ".F6 .BF PLAQ.KV",
    ".F7 .BF ?C:\\KV\\",
    ".F8 .SAVE",
    ".F9 .PRINT",
    ".F10 .F0",
    ".@A .BF ?A:",
    ".@B .BF ?B:",
    ".@D .XY  +0,+50",
    ".@U .XY  +0,-50",
    ".@E .EJECT",
    ".@Q .QUIT",
    ".@R .RD",
    ".@P .PV",
    ".@X .CY T",
    ".@Y .CX T",
    ".@H .ED C:\\FH",
    ".@T .ED C:FED",
    ".SM 0 F3  Soft Menu",
    ".SM 1 F1  Pick Standard Font~MN FONT0",
    ".SM 2 F2  Pick a Border     ~MN BORD0",
    ".SM 4 F4  DOS Shell         ~RU C:\\COMMAND.COM",
};

}  // namespace zd::test
