/*
 * Writes the user's answers as a definitions file on channel 1. The page count and options are
 * derived first, since the identification line needs them, and they are stored back in answers for
 * the caller to see. Fixed lines, lines chosen by an answer and freshly measured speed figures
 * follow in a set order. The last line stays open and the channel is not closed here, because
 * locateShell must run next to finish both.
 */
#include <string>

#include "output/output.h"

namespace zd {

namespace {

// Numbers in the file that carry no sign position; every one of them is 0 or more.
Text digits(int16_t value) {
  return std::to_string(value);
}

// Any value other than 1 counts as a hard disk.
bool isHard(const ConfigAnswers& answers) {
  return answers.mediaKind != 1;
}

// The page count depends on the undo choice only when emsMegs is 0 or less. Above 2 it is "2" for
// each driver; at 1 or 2 the four codes named below get "1". So H7 gets one page with 2 and two
// pages with 3.
void deriveSettings(ConfigAnswers& answers) {
  answers.workPages = "2";
  if (answers.emsMegs > 0) {
    answers.noEmsOption = "";
    if (answers.emsMegs > 2) {
      answers.workPages = "2";
    } else {
      const Text& code = answers.driverCode;
      const bool onePage = code == "JL" || code == "H7" || code == "R4+" || code == "H4+";
      answers.workPages = onePage ? "1" : "2";
    }
  } else {
    answers.noEmsOption = "/N";
    answers.workPages = answers.undoChoice == 1 ? "1" : "2";
  }
  // The JLaser has its own interface board: no port and no serial settings.
  if (answers.driverCode == "JL") {
    answers.serialCode = 0;
    answers.portNumber = 0;
  }
}

}  // namespace

void writeDefinitionsFile(Console&, Files& files, ConfigAnswers& answers) {
  files.createTextFile(answers.defPath, 1, step::createDefinitions);
  deriveSettings(answers);
  const auto line = [&](const Text& text) {
    files.writeText(1, text, true, step::writeDefinitionLine);
  };

  // The page count appears twice, as fields 4 and 7, and the options join the last field without a
  // comma: .ID FX,80,11,2,0,1,2/N.
  line(".ID " + answers.driverCode + "," + answers.widthTenths + ",11," + answers.workPages + "," +
       digits(answers.serialCode) + "," + digits(answers.portNumber) + "," + answers.workPages +
       answers.noEmsOption + answers.zoomOption + answers.fontOption + answers.monoOption);
  line(".cm DO NOT CHANGE THE I.D. LINE UNLESS YOU KNOW WHAT ALL OF IT MEANS!");
  line(".PB " + answers.workPages);
  line(".AR " + digits(answers.aspectX) + "," + digits(answers.aspectY));
  line(answers.mouseChoice == 2 ? ".MO H" : ".MO OFF");
  line(answers.stripesAnswer == "Y" ? ".IB ON" : ".IB OFF");
  // With no colour line nothing is written, not even an empty line, so the later lines move up by
  // one.
  if (!answers.colorLine.empty()) line(answers.colorLine);
  line(answers.dpiH == 180 ? ".NV OFF" : ".NV ON");
  line(".SS 8,4");
  line(".KR ON");
  line(".SW 3");

  // One measurement feeds both speed lines, so their figures agree with each other.
  const SpeedFigures speed = measureSpeed();
  files.writeText(1, ".FR", false, step::writeSpeedLabel);
  // The number is written with a blank on each side: a figure of 300 gives ".FR 300 ,100".
  files.writeNumber(1, speed.speedFigure, false, step::writeSpeedFigure);
  files.writeText(1, "," + digits(speed.speedThird), true, step::writeSpeedThird);
  files.writeText(1, ".SC", false, step::writeScreenSpeedLabel);
  files.writeNumber(1, speed.speedTenth, true, step::writeScreenSpeed);

  const bool hard = isHard(answers);
  const Text& drive = answers.defDrive;
  line(".F1 .BF NRM.KV");
  line(".F2 .BF NRM.KVI");
  line(".F3 .BF QLT.KV");
  line(".F4 .BF QLT.KVI");
  line(".F5 .BF RUNDEL1.KV");
  line(".F6 .BF PLAQ.KV");
  line(hard ? ".F7 .BF ?" + drive + "\\KV\\" : Text(".F7 .BF ?"));
  line(".F8 .SAVE");
  line(".F9 .PRINT");
  line(".F10 .F0");
  line(".@A .BF ?A:");
  line(".@B .BF ?B:");
  line(".@D .XY  +0,+50");
  line(".@U .XY  +0,-50");
  line(".@E .EJECT");
  line(".@Q .QUIT");
  line(".@R .RD");
  line(".@P .PV");
  line(".@X .CY T");
  line(".@Y .CX T");
  line(hard ? ".@H .ED " + drive + "\\FH" : Text(".@H .ED FH"));
  line(hard ? ".@T .ED " + drive + "FED" : Text(".@T .ED FED"));
  line(".SM 0 F3  Soft Menu");
  line(".SM 1 F1  Pick Standard Font~MN FONT0");
  line(".SM 2 F2  Pick a Border     ~MN BORD0");
  // The command-processor path and the line end follow once the path is known.
  files.writeText(1, ".SM 4 F4  DOS Shell         ~RU ", false, step::writeShellMenu);
}

}  // namespace zd
