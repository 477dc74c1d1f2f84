// Error boxes that block nothing: each runs on a thread of its own, so the
// changer's timers and tray icon go on while it waits for its OK, and the
// same text while its box is open opens no second one.
#pragma once

#include <memory>
#include <string>

namespace tokinoe {

class TErrorBoxes {
public:
    explicit TErrorBoxes(std::wstring caption);
    ~TErrorBoxes();
    TErrorBoxes(const TErrorBoxes&) = delete;
    TErrorBoxes& operator=(const TErrorBoxes&) = delete;

    // Opens a box with `text` (UTF-8) and returns at once.
    void Show(const std::string& text);
    // Closes every open box and waits until they are gone.
    void CloseAll();

private:
    struct TState;
    std::shared_ptr<TState> State_;
};

}  // namespace tokinoe
