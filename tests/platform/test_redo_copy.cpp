// When a redo copy may be applied to its file: the same rules on every
// system.
#include "platform/RedoCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tokinoe::platform;

namespace {

// The file that copies are made for unless a case says otherwise. The second value is the file's
// number and the third its birth, where 0 means the system cannot tell it.
const TRedoFileId Id{7, 42, 1000};

// Lays a copy out as PlanRedo reads it: the header, then all old bytes, then all new bytes, with
// nothing between. The header carries both lengths, so the two parts may differ in size.
std::string Copy(const std::string& oldBytes, const std::string& newBytes, TRedoDirection direction,
                 const TRedoFileId& id = Id)
{
    TRedoHeader header = MakeRedoHeader(id, oldBytes.size(), newBytes.size());
    header.Direction = static_cast<std::uint32_t>(direction);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    return bytes + oldBytes + newBytes;
}

// A kindSize of 0 asks for no particular size. The plan hands out raw pointers, so callers keep
// the copy's string alive while they read Contents or Aside.
TRedoPlan Plan(const std::string& copy, const std::string& file, const TRedoFileId& id = Id,
               std::uint64_t kindSize = 0)
{
    return PlanRedo(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size(), id,
                    reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), kindSize);
}

std::string Contents(const TRedoPlan& plan)
{
    // Null contents mean that nothing may be written, which a table row can then expect as plain
    // text.
    return plan.Contents ? std::string(reinterpret_cast<const char*>(plan.Contents), plan.Size) : "(none)";
}

}  // namespace

TEST(RedoCopy, AppliesOnlyToItsFileInAStateItWasMadeOver)
{
    const std::string oldBytes(3 * RedoBlockSize, 'o');
    const std::string newBytes(3 * RedoBlockSize, 'n');
    // The first and last blocks written, the middle one not: any order may
    // reach the disk before a crash.
    const std::string mix = newBytes.substr(0, RedoBlockSize) + oldBytes.substr(0, RedoBlockSize) +
                            newBytes.substr(0, RedoBlockSize);
    std::string changed = mix;
    // This byte lies in the middle block, where mix still has the old bytes. With 'x' the block
    // equals neither its old nor its new state, so writing over it would lose somebody else's
    // change.
    changed[RedoBlockSize + 5] = 'x';
    const std::string forward = Copy(oldBytes, newBytes, TRedoDirection::Forward);
    // Holds the same bytes as the forward copy, but the old ones are the goal: a file equal to
    // oldBytes is then Done, not Apply.
    const std::string back = Copy(oldBytes, newBytes, TRedoDirection::Back);
    const struct {
        const char* Name;
        std::string CopyBytes;
        std::string File;
        TRedoFileId FileId;
        // The one nonzero row differs from the file's length whatever the block size, as 153602 is
        // not a multiple of three.
        std::uint64_t KindSize;
        TRedoVerdict Verdict;
        // What the plan should offer for writing. A Done row still expects the goal's bytes, only
        // a refusal gives "(none)".
        std::string Writes;
        // True where the accepted file is entirely old or entirely new, false for a mix of both
        // and for every refusal.
        bool Whole;
    } cases[] = {
        {"not yet begun", forward, oldBytes, Id, 0, TRedoVerdict::Apply, newBytes, true},
        {"cut short", forward, mix, Id, 0, TRedoVerdict::Apply, newBytes, false},
        {"finished", forward, newBytes, Id, 0, TRedoVerdict::Done, newBytes, true},
        {"a failed save, torn", back, mix, Id, 0, TRedoVerdict::Apply, oldBytes, false},
        {"a failed save, already put back", back, oldBytes, Id, 0, TRedoVerdict::Done, oldBytes, true},
        {"a byte of neither", forward, changed, Id, 0, TRedoVerdict::Changed, "(none)", false},
        {"another length", forward, oldBytes + "x", Id, 0, TRedoVerdict::Changed, "(none)", false},
        {"another file number", forward, mix, {7, 43, 1000}, 0, TRedoVerdict::OtherFile, "(none)", false},
        {"made again under the number", forward, oldBytes, {7, 42, 2000}, 0, TRedoVerdict::OtherFile, "(none)",
         false},
        {"birth unknown to the system", forward, mix, {7, 42, 0}, 0, TRedoVerdict::Apply, newBytes, false},
        {"not the kind's size", forward, mix, Id, 153602, TRedoVerdict::WrongSize, "(none)", false},
        {"cut off", forward.substr(0, forward.size() - 1), mix, Id, 0, TRedoVerdict::Damaged, "(none)", false},
        {"not a copy", std::string(100, 'z'), mix, Id, 0, TRedoVerdict::Damaged, "(none)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRedoPlan plan = Plan(c.CopyBytes, c.File, c.FileId, c.KindSize);
        EXPECT_EQ(plan.Verdict, c.Verdict);
        // Compared inside EXPECT_TRUE so that a failure does not print blocks of filler.
        EXPECT_TRUE(Contents(plan) == c.Writes);
        EXPECT_EQ(plan.Whole, c.Whole);
        EXPECT_EQ(plan.Back, c.CopyBytes == back && c.Writes != "(none)");
        // Set aside, a readable copy keeps its new contents, any other itself.
        const std::string aside(reinterpret_cast<const char*>(plan.Aside), plan.AsideSize);
        const bool damaged = c.Verdict == TRedoVerdict::Damaged;
        EXPECT_TRUE(aside == (damaged ? c.CopyBytes : newBytes));
        EXPECT_STREQ(plan.AsideName, damaged ? "damaged-redo" : "unapplied");
    }
}

// A save that grows or shrinks the file: the length moves only at the end.
TEST(RedoCopy, AFileOfAnotherLengthFitsWhileBetweenTheTwo)
{
    const std::string oldBytes(RedoBlockSize + 10, 'o');
    const std::string newBytes(3 * RedoBlockSize, 'n');
    const std::string grown = Copy(oldBytes, newBytes, TRedoDirection::Forward);
    // Two blocks written over a shorter file.
    EXPECT_EQ(Plan(grown, newBytes.substr(0, 2 * RedoBlockSize)).Verdict, TRedoVerdict::Apply);
    EXPECT_EQ(Plan(grown, oldBytes).Verdict, TRedoVerdict::Apply);
    const std::string shrunk = Copy(newBytes, oldBytes, TRedoDirection::Forward);
    // The new start written, the length not yet set.
    EXPECT_EQ(Plan(shrunk, oldBytes.substr(0, RedoBlockSize) + newBytes.substr(RedoBlockSize)).Verdict,
              TRedoVerdict::Apply);
    EXPECT_EQ(Plan(shrunk, oldBytes).Verdict, TRedoVerdict::Done);
    // Ten bytes are fewer than both the new length, one block and ten, and the old length, three
    // blocks. No interrupted save leaves that, although each byte matches the old contents.
    EXPECT_EQ(Plan(shrunk, std::string(10, 'n')).Verdict, TRedoVerdict::Changed);
}
