// The typefaces that schedule files name, spelt as the files spell them.
#pragma once

namespace tokinoe {

inline constexpr const char* GothicFamily = "ＭＳ ゴシック";
inline constexpr const char* PGothicFamily = "ＭＳ Ｐゴシック";

// The font set-up of each front end maps each to an installed face (IPA
// Gothic, P Gothic, Mincho, P Mincho on Linux); the editor offers and stores
// them under these names, so that the files stay readable by every copy of
// the program.
inline constexpr const char* ScheduleFamilies[] = {
    "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝",
    "MS Gothic",     "MS PGothic",     "MS Mincho", "MS PMincho",
};

}  // namespace tokinoe
