// The decisions of the cool bar, apart from its widgets: the tool-bar pictures' disabled and hot
// forms, the status icon's animation, what a typed address opens and what the address box lists.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The address box holds at most this many characters (an address buffer of 2,084 with its end).
inline constexpr int kAddressMaxLength = 2083;
// The status icon's frames: 0 at rest, then a turn of 24 degrees each.
inline constexpr int kStatusIconFrames = 15;

// The grey a pixel of the disabled picture takes: trunc(255 sqrt((0.587 G + 0.299 R + 0.114 B) / 255)),
// the weights in integer thousandths so that white stays 255.
uint8_t DisabledGrey(uint8_t red, uint8_t green, uint8_t blue);
// A colour channel of the hot (hover) picture: trunc(255 (c / 255)^1.4).
uint8_t HotChannel(uint8_t channel);
// The pictures over straight (not premultiplied) 32-bit values; alpha is kept.
QImage MakeDisabled(const QImage& image);
QImage MakeHot(const QImage& image);

// Whether the status icon animates in a run state (idle, checking, modal operation).
bool IconAnimates(int runState);
// The frame after frame: the next one (mod 15) while a watched view exists and the state is not
// idle or the view is busy; else 0 (at rest).
int NextIconFrame(int runState, bool hasView, bool busy, int frame);
// The wait after a tick that showed frame: 100 ms above frame 6, else 140 ms.
int IconTickInterval(int frame);

// What a typed or chosen address opens: control characters (U+0000-U+001F, U+007F) removed and
// blanks trimmed at both ends; none for an empty text and for a script address ("javascript:",
// "jscript:", "vbscript:" in any case), which are never opened nor recorded.
std::optional<std::string> TypedAddress(std::string_view text);

// The address box's list from the "Recent URL List" entries: the first 10 that are not empty, in
// stored order, each cut to kAddressMaxLength characters.
std::vector<std::string> AddressBoxEntries(const std::vector<std::string>& recent);
