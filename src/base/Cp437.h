#pragma once
// The CP437 line-drawing and block characters the menu screens are drawn with,
// each as a one-character text so that it can be repeated or sent as it is.
#include <string_view>

namespace cp437 {
constexpr std::string_view kBlank = " ";
constexpr std::string_view kDot = ".";
constexpr std::string_view kLightShade = "\xB0";       // light shade
constexpr std::string_view kFullBlock = "\xDB";        // full block, character 219
constexpr std::string_view kVertical = "\xB3";         // single vertical
constexpr std::string_view kHorizontal = "\xC4";       // single horizontal
constexpr std::string_view kTopLeft = "\xDA";          // single down and right
constexpr std::string_view kTopRight = "\xBF";         // single down and left
constexpr std::string_view kBottomLeft = "\xC0";       // single up and right
constexpr std::string_view kBottomRight = "\xD9";      // single up and left
constexpr std::string_view kDblVertical = "\xBA";      // double vertical
constexpr std::string_view kDblHorizontal = "\xCD";    // double horizontal
constexpr std::string_view kDblTopLeft = "\xC9";       // double down and right
constexpr std::string_view kDblTopRight = "\xBB";      // double down and left
constexpr std::string_view kDblBottomLeft = "\xC8";    // double up and right
constexpr std::string_view kDblBottomRight = "\xBC";   // double up and left
constexpr std::string_view kDblTeeDown = "\xCB";       // double down and horizontal
constexpr std::string_view kDblTeeUp = "\xCA";         // double up and horizontal
constexpr std::string_view kDblTeeRight = "\xCC";      // double vertical and right
}  // namespace cp437
