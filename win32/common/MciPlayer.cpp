#include "win32/common/MciPlayer.h"

#include "platform/windows/Text.h"

#include <mmsystem.h>

#include <algorithm>
#include <set>

namespace tokinoe {

namespace {

// The players alive, so that a release timer still queued when its player
// went does not reach it.
std::set<const TMciPlayer*>& LivePlayers()
{
    static std::set<const TMciPlayer*> players;
    return players;
}

std::string MciWords(MCIERROR error)
{
    wchar_t text[256] = {};
    std::string words = "MCI error " + std::to_string(error);
    if (mciGetErrorStringW(error, text, 256) && text[0])
        words += ": " + platform::Utf8FromWide(text);
    return words;
}

// What the user can do something about, in words of our own; MCI's texts
// for these speak of drivers and devices.
std::string JapaneseMciReason(MCIERROR error)
{
    switch (error) {
    case MCIERR_FILE_NOT_FOUND:
        return "ファイルが見つかりません。";
    case MCIERR_INVALID_FILE:
    case MCIERR_FILE_READ:
        return "音声や動画のファイルとして読めません（壊れているか、別の種類のファイルです）。";
    case MCIERR_EXTENSION_NOT_FOUND:
    case MCIERR_CANNOT_LOAD_DRIVER:
    case MCIERR_DEVICE_NOT_INSTALLED:
    case MCIERR_INVALID_DEVICE_NAME:
    case MCIERR_UNSUPPORTED_FUNCTION:
        return "この種類のファイルを再生する機能がこのパソコンにありません。";
    case MCIERR_HARDWARE:
    case MCIERR_DEVICE_OPEN:
    case MCIERR_DEVICE_NOT_READY:
    case MCIERR_WAVE_OUTPUTSINUSE:
    case MCIERR_WAVE_OUTPUTUNSPECIFIED:
    case MCIERR_WAVE_OUTPUTSUNSUITABLE:
    case MCIERR_SEQ_PORT_INUSE:
    case MCIERR_SEQ_PORT_NONEXISTENT:
    case MCIERR_SEQ_PORT_MAPNODEVICE:
    case MCIERR_SEQ_NOMIDIPRESENT:
        return "音を出す装置が使えません（装置がないか、ほかのプログラムが使っています）。";
    case MCIERR_OUT_OF_MEMORY:
        return "メモリが足りません。";
    default:
        return {};
    }
}

TMciError MciFailure(MCIERROR error)
{
    const std::string words = MciWords(error);
    const std::string reason = JapaneseMciReason(error);
    return TMciError(reason.empty() ? words : reason, words);
}

}  // namespace

TMciPlayer::TMciPlayer(HWND notifyWindow) : Window_(notifyWindow)
{
    LivePlayers().insert(this);
}

TMciPlayer::~TMciPlayer()
{
    Retire();
    LivePlayers().erase(this);
    KillTimer(Window_, reinterpret_cast<UINT_PTR>(this));
    if (!Retired_.empty()) {
        const ULONGLONG last = std::max_element(Retired_.begin(), Retired_.end(), [](auto& a, auto& b) {
                                   return a.At < b.At;
                               })->At;
        const ULONGLONG now = GetTickCount64();
        if (now < last + ReleaseDelayMs)
            Sleep(static_cast<DWORD>(last + ReleaseDelayMs - now));
    }
    for (const TRetired& retired : Retired_)
        mciSendCommandW(retired.Device, MCI_CLOSE, MCI_WAIT, 0);
}

void TMciPlayer::OpenAndPlay(const std::string& path)
{
    Retire();
    // The path goes in the command's record, never into a command string,
    // so nothing in a file name is read as a word of MCI's. A device's name
    // is its file's unless given one, and the same file may still be open
    // in a device waiting for its release.
    const std::wstring element = platform::WideFromUtf8(path);
    static unsigned opened = 0;
    const std::wstring alias = L"tokinoe" + std::to_wstring(++opened);
    MCI_OPEN_PARMSW open{};
    open.lpstrElementName = element.c_str();
    open.lpstrAlias = alias.c_str();
    constexpr DWORD OpenFlags = MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_WAIT;
    MCIERROR error = mciSendCommandW(0, MCI_OPEN, OpenFlags, reinterpret_cast<DWORD_PTR>(&open));
    if (error == MCIERR_FILE_NOT_FOUND) {
        // Some MCI drivers pass the name on through the code page of the
        // older calls, where a Japanese name is lost outside a Japanese
        // system (Wine's, in another locale); the short name of the file
        // holds none of its characters.
        wchar_t shortName[MAX_PATH] = {};
        const DWORD n = GetShortPathNameW(element.c_str(), shortName, MAX_PATH);
        if (n > 0 && n < MAX_PATH && element != shortName) {
            open = {};
            open.lpstrElementName = shortName;
            open.lpstrAlias = alias.c_str();
            error = mciSendCommandW(0, MCI_OPEN, OpenFlags, reinterpret_cast<DWORD_PTR>(&open));
        }
    }
    if (error)
        throw MciFailure(error);
    Device_ = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(Window_);
    if (const MCIERROR failed = mciSendCommandW(Device_, MCI_PLAY, MCI_NOTIFY,
                                                reinterpret_cast<DWORD_PTR>(&play))) {
        Retire();
        throw MciFailure(failed);
    }
}

void TMciPlayer::Close()
{
    Retire();
}

void TMciPlayer::Retire()
{
    if (!Device_)
        return;
    // A play still running is aborted; its notice names a device that is no
    // longer ours and is ignored.
    mciSendCommandW(Device_, MCI_STOP, MCI_WAIT, 0);
    Retired_.push_back({Device_, GetTickCount64()});
    Device_ = 0;
    // Each retirement pushes the timer back; ReleaseDue keeps the younger.
    SetTimer(Window_, reinterpret_cast<UINT_PTR>(this), ReleaseDelayMs, &ReleaseTimer);
}

void TMciPlayer::ReleaseDue()
{
    const ULONGLONG now = GetTickCount64();
    std::erase_if(Retired_, [now](const TRetired& retired) {
        if (now < retired.At + ReleaseDelayMs)
            return false;
        mciSendCommandW(retired.Device, MCI_CLOSE, MCI_WAIT, 0);
        return true;
    });
    if (Retired_.empty())
        KillTimer(Window_, reinterpret_cast<UINT_PTR>(this));
}

void CALLBACK TMciPlayer::ReleaseTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto* player = reinterpret_cast<TMciPlayer*>(id);
    if (LivePlayers().contains(player))
        player->ReleaseDue();
}

TMciPlayer::TNotice TMciPlayer::OnNotify(WPARAM flags, LPARAM device,
                                         std::optional<TMciError>& failure)
{
    if (!Device_ || static_cast<UINT>(device) != Device_)
        return TNotice::Ignored;
    switch (flags) {
    case MCI_NOTIFY_SUCCESSFUL:
        failure.reset();
        break;
    case MCI_NOTIFY_FAILURE:
        // Without a usable sound device MCI opens the file and then fails
        // at once; a damaged file fails here too, on the way.
        failure.emplace("再生を始められないか、途中で止まりました。音を出す装置が使えないのかもしれません。",
                        "MCI reported that the playback failed (MCI_NOTIFY_FAILURE)");
        break;
    default:
        // Superseded or aborted: by a later command of ours.
        return TNotice::Ignored;
    }
    Retire();
    return TNotice::Over;
}

}  // namespace tokinoe
