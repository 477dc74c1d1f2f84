#include "win32/changer/ErrorBoxes.h"

#include "platform/windows/Text.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

namespace tokinoe {

struct TErrorBoxes::TState {
    std::wstring Caption;
    std::mutex Mutex;
    // Open boxes by text, with the thread that shows each (0 until it runs).
    std::map<std::wstring, DWORD> Open;
};

TErrorBoxes::TErrorBoxes(std::wstring caption) : State_(std::make_shared<TState>())
{
    State_->Caption = std::move(caption);
}

TErrorBoxes::~TErrorBoxes()
{
    CloseAll();
}

void TErrorBoxes::Show(const std::string& text)
{
    const std::wstring wide = platform::WideFromUtf8(text);
    std::lock_guard lock(State_->Mutex);
    if (State_->Open.contains(wide))
        return;
    State_->Open.emplace(wide, 0);
    // Its own thread, which ends with the box; what it shares lives as long
    // as either side needs it, so nothing waits for it.
    std::thread([state = State_, wide] {
        {
            std::lock_guard opened(state->Mutex);
            state->Open[wide] = GetCurrentThreadId();
        }
        // No owner: the box is a window of its own with a task-bar button,
        // above the other windows so that it is seen.
        MessageBoxW(nullptr, wide.c_str(), state->Caption.c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
        std::lock_guard closed(state->Mutex);
        state->Open.erase(wide);
    }).detach();
}

bool TErrorBoxes::IsOpen(const std::string& text) const
{
    const std::wstring wide = platform::WideFromUtf8(text);
    std::lock_guard lock(State_->Mutex);
    return State_->Open.contains(wide);
}

void TErrorBoxes::CloseAll()
{
    // A box whose window is not made yet is closed at a later round.
    for (;;) {
        std::vector<DWORD> ids;
        {
            std::lock_guard lock(State_->Mutex);
            if (State_->Open.empty())
                break;
            for (const auto& [text, id] : State_->Open)
                if (id)
                    ids.push_back(id);
        }
        for (DWORD id : ids)
            EnumThreadWindows(
                id,
                [](HWND window, LPARAM) -> BOOL {
                    PostMessageW(window, WM_CLOSE, 0, 0);
                    return TRUE;
                },
                0);
        Sleep(20);
    }
}

}  // namespace tokinoe
