#pragma once
// The front end of the web page: the screen model drawn in the page's terminal widget, keys
// taken from what the page queued, each key event's bytes decoded by the one key decoder. The
// key wait yields to the browser (Asyncify), so the dialogue blocks as on every other host.

#include <cstdint>
#include <string>

#include "console/frontend.h"
#include "model/key_decoder.h"
#include "model/keys.h"
#include "model/screen.h"

namespace zd {

// The whole screen as terminal output for the widget: each row placed, its colours as the
// widget's 16 colours (whose table the page sets to the PC palette), its glyphs as UTF-8, then
// the cursor where the model's stands.
std::string pageFrame(const Screen& screen);

// The 25 rows as text, UTF-8, a line feed after each but the last, trailing blanks kept.
std::string pageText(const Screen& screen);

class PageFrontEnd final : public FrontEnd {
 public:
  void show(const Screen& screen) override;
  Key waitKey(const Screen& screen) override;
  void discardTypedAhead() override;
  void beforeClear(const Screen&) override {}
  void finish(const Screen& screen) override;
  bool interactive() const override { return true; }

 private:
  void draw(const Screen& screen);

  KeyDecoder decoder_{KeySource::terminal};
  double lastDrawn_ = 0;  // milliseconds, the page's clock
  int bellsShown_ = 0;
};

}  // namespace zd
