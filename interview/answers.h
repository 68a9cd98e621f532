#pragma once
// The record of every answer and derived setting of one run. Created with every number 0 and
// every text empty; each stage reads the fields set before it and sets its own. Flags are -1 for
// yes and 0 for no, and are tested only for being non-zero.

#include <array>
#include <cstdint>

#include "model/text.h"

namespace zd {

struct ConfigAnswers {
  int16_t defaultPrinter = 0;
  int16_t printerChoice = 0;
  Text driverCode;
  Text modelFamily;
  int16_t dpiH = 0;
  int16_t driverGroup = 0;
  int16_t portNumber = 0;
  int16_t serialCode = 0;
  int16_t emsMegs = 0;
  Text stripesAnswer;
  Text widthTenths;
  float widthInches = 0;
  int16_t undoChoice = 0;
  int16_t tallerChoice = 0;
  Text zoomOption;
  Text fontOption;
  int16_t mouseChoice = 0;
  int16_t hasEga = 0;
  int16_t hasCga = 0;
  int16_t hasHercules = 0;
  Text colorLine;
  Text monoOption;
  int16_t colorChoice = 0;
  int16_t circleChoice = 0;
  int16_t aspectX = 0;
  int16_t aspectY = 0;
  Text defDrive;
  Text defPath;
  int16_t mediaKind = 0;
  Text workPages;
  Text noEmsOption;
  Text shellPath;
  Text shellProbe;
  int16_t supportFileCount = 0;
  std::array<Text, 4> supportFiles;  // numbered 1 to supportFileCount; [0] unused
  Text supportDrive;
};

}  // namespace zd
