#pragma once
// The two built-in tables: the printer catalogue and the resolution groups, numbered from 1.
// Tables are named like records (PrinterCatalog, ResolutionGroups, rows of ResolutionGroup);
// their sizes and other fixed values like fields (printerCount, groupCount, parityBits).

#include <array>
#include <cstdint>
#include <string_view>

namespace zd {

inline constexpr int16_t printerCount = 22;
inline constexpr int16_t groupCount = 8;
inline constexpr std::array<int16_t, 4> parityBits{0, 0, 8, 24};  // entries 1 to 3

// A catalogue row: driver code (1-2), blank, printed-circle aspect numbers (4-5, 7-8), blank,
// printer name (10 onward, not padded).
inline constexpr std::array<std::string_view, printerCount + 1> PrinterCatalog{
    "",
    "C5 01 01 C.Itoh 1570 Hi-Resolution",
    "C3 20 09 C.Itoh 8510,1550 @160 dots/inch",
    "C2 17 09 C.Itoh 8510,1550 @136 dots/inch",
    "EP 15 09 C.Itoh Prowriter Junior",
    "EP 15 09 Epson MX-80, MX-100 with GRAFTRAX",
    "FX 15 09 Epson FX, JX, LX, RX",
    "LQ 01 01 Epson LQ Hi-Resolution (180 by 180)",
    "GM 15 09 Gemini 10X, 15X, most other STARs",
    "IB 15 09 IBM Graphics Printer",
    "FX 15 09 IBM Proprinter",
    "IC 15 09 IBM Color Graphics Printer",
    "H7 01 01 H-P DeskJet",
    "H3 01 01 H-P LaserJet or LaserJet Plus",
    "TJ 02 01 H-P ThinkJet (192 by 96)",
    "OK 01 01 Okidata Microline 92-193, 84-2",
    "EP 15 09 Okidata Microline Plug-n-Play",
    "D2 25 18 Radio Shack narrow DMP 105-200",
    "D4 25 18 Radio Shack wide DMP 400-500",
    "TQ 01 01 Radio Shack DMP 2100,2100P Hi-Res",
    "R3 01 01 Ricoh Laser",
    "JL 01 01 Talltree JLaser",
    "TS 01 01 Toshiba 24-pin (180 by 180) Hi-Res",
};

// A group's text: three support-overlay numbers of two characters (the third only in group 1),
// then the group's driver codes.
struct ResolutionGroup {
  int16_t groupDpi;
  std::string_view groupCodes;
};

inline constexpr std::array<ResolutionGroup, groupCount + 1> ResolutionGroups{{
    {0, ""},
    {120, "011116FX"},
    {120, "0111  C3C2EPGMIBIC"},
    {100, "0212  D2D4OK"},
    {180, "0313  C5TQLQ"},
    {300, "0414  H1H2H3H4H5H6H7TJ"},
    {180, "0515  TS"},
    {300, "50717  R1R2R3R4"},
    {300, "0818  JL"},
}};

}  // namespace zd
