// Error boxes that block nothing: each runs on a thread of its own, so the
// changer's timers and tray icon go on while it waits for its OK.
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

    // Opens a box with `text` (UTF-8) and returns at once. The boxes are
    // kept by their text: while one with the same text is open (the changer
    // asks IsOpen first), nothing happens.
    void Show(const std::string& text);
    // Whether a box with `text` is open.
    bool IsOpen(const std::string& text) const;
    // Closes every open box and waits until they are gone.
    void CloseAll();

private:
    struct TState;
    std::shared_ptr<TState> State_;
};

}  // namespace tokinoe
