#include "win32/common/MciPlayer.h"

#include "platform/windows/Text.h"

#include <mmsystem.h>

namespace tokinoe {

namespace {

std::string MciText(MCIERROR error)
{
    wchar_t text[256] = {};
    if (!mciGetErrorStringW(error, text, 256) || !text[0])
        return "MCI error " + std::to_string(error);
    return platform::Utf8FromWide(text) + " (MCI " + std::to_string(error) + ")";
}

}  // namespace

void TMciPlayer::OpenAndPlay(const std::string& path)
{
    Close();
    // The path goes in the command's record, never into a command string,
    // so nothing in a file name is read as a word of MCI's.
    const std::wstring element = platform::WideFromUtf8(path);
    MCI_OPEN_PARMSW open{};
    open.lpstrElementName = element.c_str();
    MCIERROR error = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT,
                                     reinterpret_cast<DWORD_PTR>(&open));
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
            error = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT,
                                    reinterpret_cast<DWORD_PTR>(&open));
        }
    }
    if (error)
        throw TMciError(MciText(error));
    Device_ = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(Window_);
    if (const MCIERROR failed = mciSendCommandW(Device_, MCI_PLAY, MCI_NOTIFY,
                                                reinterpret_cast<DWORD_PTR>(&play))) {
        Close();
        throw TMciError(MciText(failed));
    }
}

void TMciPlayer::Close()
{
    if (!Device_)
        return;
    // A play still running is aborted; its notice names a device that is no
    // longer ours and is ignored.
    mciSendCommandW(Device_, MCI_CLOSE, MCI_WAIT, 0);
    Device_ = 0;
}

TMciPlayer::TNotice TMciPlayer::OnNotify(WPARAM flags, LPARAM device, std::string& failure) const
{
    if (!Device_ || static_cast<UINT>(device) != Device_)
        return TNotice::Ignored;
    switch (flags) {
    case MCI_NOTIFY_SUCCESSFUL:
        failure.clear();
        return TNotice::Over;
    case MCI_NOTIFY_FAILURE:
        failure = "MCI reported that the playback failed (MCI_NOTIFY_FAILURE)";
        return TNotice::Over;
    default:
        // Superseded or aborted: by a later command of ours.
        return TNotice::Ignored;
    }
}

}  // namespace tokinoe
