/*
 * Holds a fixed table that pairs terminfo capability names with the keys they stand for, and hands
 * it out as a read-only view. The key strings themselves are not here: they differ by terminal
 * type and are looked up by these names.
 */
#include "terminal/keys.h"

#include <array>

namespace zd {

namespace {

// Takes n from 1 to 12. The codes of F1 to F10 run on from one another, but F11 and F12 form a
// second run: fKey(10) is f1 + 9 and fKey(12) is f11 + 1.
constexpr Key fKey(int n) {
  return extendedKey(static_cast<uint8_t>(n <= 10 ? scan::f1 + n - 1 : scan::f11 + n - 11));
}

// Several names may lead to one key, as khome, ka1 and kfnd do, but a name may stand here only
// once.
constexpr std::array described{
    DescribedKey{"kcuu1", extendedKey(scan::up)},
    DescribedKey{"kcud1", extendedKey(scan::down)},
    DescribedKey{"kcub1", extendedKey(scan::left)},
    DescribedKey{"kcuf1", extendedKey(scan::right)},
    DescribedKey{"khome", extendedKey(scan::home)},
    DescribedKey{"kend", extendedKey(scan::end)},
    DescribedKey{"kich1", extendedKey(scan::insert)},
    DescribedKey{"kdch1", extendedKey(scan::del)},
    DescribedKey{"kpp", extendedKey(scan::pageUp)},
    DescribedKey{"knp", extendedKey(scan::pageDown)},
    // The keypad's corners where a description gives them strings of their own (the built-in
    // application-keypad forms, digits, come first), and the Find and Select keys that some
    // terminals send for Home and End.
    DescribedKey{"ka1", extendedKey(scan::home)},
    DescribedKey{"ka3", extendedKey(scan::pageUp)},
    DescribedKey{"kc1", extendedKey(scan::end)},
    DescribedKey{"kc3", extendedKey(scan::pageDown)},
    DescribedKey{"kfnd", extendedKey(scan::home)},
    DescribedKey{"kslt", extendedKey(scan::end)},
    DescribedKey{"kf1", fKey(1)},
    DescribedKey{"kf2", fKey(2)},
    DescribedKey{"kf3", fKey(3)},
    DescribedKey{"kf4", fKey(4)},
    DescribedKey{"kf5", fKey(5)},
    DescribedKey{"kf6", fKey(6)},
    DescribedKey{"kf7", fKey(7)},
    DescribedKey{"kf8", fKey(8)},
    DescribedKey{"kf9", fKey(9)},
    DescribedKey{"kf10", fKey(10)},
    DescribedKey{"kf11", fKey(11)},
    DescribedKey{"kf12", fKey(12)},
    DescribedKey{"kent", enterKey},
    DescribedKey{"kLFT5", extendedKey(scan::ctrlLeft)},
    DescribedKey{"kRIT5", extendedKey(scan::ctrlRight)},
    DescribedKey{"kEND5", extendedKey(scan::ctrlEnd)},
    DescribedKey{"kHOM5", extendedKey(scan::ctrlHome)},
};

}  // namespace

// The view points at static data, so it stays valid for the whole run.
std::span<const DescribedKey> describedKeys() {
  return described;
}

}  // namespace zd
