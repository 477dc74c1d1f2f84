// The redo copy of an overwrite in place: what it holds and when it may be
// applied. The same rules on every system; the file systems' own calls live
// with each system's file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tokinoe::platform {

// Which file a copy was made for. Birth is the file's creation time where
// the system tells it (0 where not): a file deleted and made again may get
// the same number, never the same birth.
struct TRedoFileId {
    std::uint64_t Device = 0;
    std::uint64_t FileId = 0;
    std::int64_t BirthNs = 0;
};

enum class TRedoDirection : std::uint32_t {
    Forward = 0,  // the save was cut short: finish it
    Back = 1,     // the save failed and said so: put the old contents back
};

// The copy's layout: this header, the old contents, the new contents. The
// old contents tell at recovery whether the file is still the one the copy
// was made over, block by block, and bring it back after a failed save.
struct TRedoHeader {
    char Magic[8];
    std::uint64_t Device;
    std::uint64_t FileId;
    std::int64_t BirthNs;
    std::uint64_t OldSize;
    std::uint64_t NewSize;
    std::uint32_t Direction;
    std::uint32_t Reserved;
};
static_assert(sizeof(TRedoHeader) == 56);
inline constexpr char RedoMagic[8] = {'T', 'K', 'R', 'E', 'D', 'O', '2', '\n'};
// Where Direction sits in a copy, so that a writer can turn it round alone.
inline constexpr std::size_t RedoDirectionOffset = offsetof(TRedoHeader, Direction);
// The unit in which an interrupted overwrite may have reached the disk.
inline constexpr std::size_t RedoBlockSize = 4096;

TRedoHeader MakeRedoHeader(const TRedoFileId& id, std::uint64_t oldSize, std::uint64_t newSize);

enum class TRedoVerdict {
    Damaged,    // not a whole copy of ours
    OtherFile,  // made for another file (or one made again under that number)
    WrongSize,  // its new contents are not the size of the file's kind
    Changed,    // the file is no longer the old contents, the new ones, or a mix of the two block by block
    Done,       // the file already holds what the copy would write
    Apply,      // the file is the old contents, the new ones, or a mix: write Contents
};

struct TRedoPlan {
    TRedoVerdict Verdict = TRedoVerdict::Damaged;
    // What the file must hold (the copy's new contents, or its old ones for
    // a save that failed); set for Apply and Done.
    const std::uint8_t* Contents = nullptr;
    std::size_t Size = 0;
    // The file is wholly the old or the new contents: readable as it is,
    // whether or not the copy can be applied.
    bool Whole = false;
    // Contents is the old contents, put back after a failed save.
    bool Back = false;
    // For a copy that is set aside: what is kept for the user to look at
    // (the new contents, or the whole copy when it cannot be read), and the
    // word its file is named with ("unapplied", "damaged-redo").
    const std::uint8_t* Aside = nullptr;
    std::size_t AsideSize = 0;
    const char* AsideName = nullptr;
};

// Decides what a copy (`copy`, all its bytes) may do to the file `id` whose
// bytes are `file`. `kindSize`: the size every file of its kind has, 0 for
// any.
TRedoPlan PlanRedo(const std::uint8_t* copy, std::size_t copySize, const TRedoFileId& id,
                   const std::uint8_t* file, std::size_t fileSize, std::uint64_t kindSize);

// English words for a verdict that sets a copy aside, for the error output.
std::string RedoVerdictText(TRedoVerdict verdict);

}  // namespace tokinoe::platform
