// The editor's year preview on Windows (and the glyphs of its buttons),
// driven through the messages its controls get from the user, under Wine's
// display-less driver. In its child role "show" it is the program that the
// X11 screenshot test (preview_window_x11.sh) looks at.
#include "WindowsTestSupport.h"

#include "BmpFile.h"
#include "TempDir.h"

#include "core/ErrorText.h"
#include "editor/SetLayout.h"
#include "picture/PictureLoader.h"
#include "platform/Cp932.h"
#include "win32/common/WicPicture.h"
#include "win32/editor/Dpi.h"
#include "win32/editor/Glyphs.h"
#include "win32/editor/PreviewWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

// The preview's controls.
enum : int {
    Image1 = ids::Image1,
    Label1 = ids::Label1,
    SpeedButton1 = ids::SpeedButton1,
    SpeedButton2 = ids::SpeedButton2,
    SpeedButton3 = ids::SpeedButton3,
    SpeedButton4 = ids::SpeedButton4,
    ScrollBar1 = ids::PreviewScrollBar1,
};

const wchar_t* const Title = L"ときのえ　（動作確認）";

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A control's place in its parent's client area.
RECT PlaceOf(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

struct TBgr {
    int B, G, R;
    bool operator==(const TBgr&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TBgr& c)
{
    return out << "(r " << c.R << ", g " << c.G << ", b " << c.B << ")";
}

TBgr PixelOf(const TPicture& picture, int x, int y)
{
    const std::uint8_t* p = picture.Row(y) + x * picture.BytesPerPixel();
    return {p[0], p[1], p[2]};
}

// A visible message box (#32770) of ours with this caption, or null.
HWND FindBox(const wchar_t* caption)
{
    HWND box = FindWindowW(L"#32770", caption);
    return box && IsWindowVisible(box) ? box : nullptr;
}

// Finds the error box of the current thread's window from a second thread,
// notes its text and owner, and presses its OK.
class TBoxCatcher {
public:
    TBoxCatcher()
        : Thread_([this] {
              for (int i = 0; i < 1000 && !Stop_; ++i) {
                  if (HWND box = FindBox(L"ときのえ")) {
                      wchar_t text[1024] = {};
                      GetDlgItemTextW(box, 0xFFFF, text, 1024);  // a message box's text
                      Text = text;
                      Owner = GetWindow(box, GW_OWNER);
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      return;
                  }
                  Sleep(10);
              }
          })
    {
    }
    ~TBoxCatcher() { Join(); }
    void Join()
    {
        Stop_ = true;
        if (Thread_.joinable())
            Thread_.join();
    }
    std::wstring Text;
    HWND Owner = nullptr;

private:
    std::atomic<bool> Stop_{false};
    std::thread Thread_;
};

class PreviewWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterWicDecoders(); }
    void SetUp() override
    {
        for (TWallEntry& e : Schedule.Entries)
            ClearEntry(e);
        ClearEntry(Schedule.LastEntry);
    }
    HWND Control(int id) { return GetDlgItem(Preview.Handle(), id); }
    std::wstring Label()
    {
        // What the label window says is what the object says.
        EXPECT_EQ(TextOf(Control(Label1)), Preview.MomentLabel());
        return Preview.MomentLabel();
    }
    // A showing, closed again as soon as its loop runs.
    void ShowOnce(HWND owner = nullptr)
    {
        PostMessageW(Preview.Handle(), WM_CLOSE, 0, 0);
        Preview.ShowModal(owner);
    }
    void Scroll(WORD code)
    {
        SendMessageW(Preview.Handle(), WM_HSCROLL, code, reinterpret_cast<LPARAM>(Control(ScrollBar1)));
    }
    int BarPosition()
    {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        GetScrollInfo(Control(ScrollBar1), SB_CTL, &info);
        return info.nPos;
    }
    TBgr Shown() { return PixelOf(Preview.Picture(), 10, 10); }
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = Dir.File(name);
        std::ofstream(PathFromUtf8(path), std::ios::binary) << bytes;
        return path;
    }
    TWallEntry& Entry(int i) { return Schedule.Entries[static_cast<std::size_t>(i)]; }

    int Year = 2026;
    TempDir Dir;
    TSchedule Schedule = TSchedule::InFolder(Dir.Folder(), [] { return TToday{2026, 100}; });
    TPictureCache Pictures;
    TPreviewWindow Preview{GetModuleHandleW(nullptr), Schedule, Pictures, [this] { return Year; }, SIZE{320, 240}};
};

TEST_F(PreviewWindowTest, FormAndControlsStandWhereTheFormPutsThem)
{
    const HWND form = Preview.Handle();
    wchar_t className[64] = {};
    GetClassNameW(form, className, 64);
    EXPECT_STREQ(className, L"TTestForm");
    EXPECT_EQ(TextOf(form), Title);
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 487);
    const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_FALSE(IsWindowVisible(form));

    struct TPlace {
        int Id;
        RECT Rect;
    };
    const TPlace places[] = {
        {Image1, {0, 0, 600, 450}},        {Label1, {207, 12, 383, 32}},
        {SpeedButton1, {4, 460, 24, 480}}, {SpeedButton2, {24, 460, 44, 480}},
        {SpeedButton3, {556, 460, 576, 480}}, {SpeedButton4, {576, 460, 596, 480}},
        {ScrollBar1, {44, 458, 556, 479}},
    };
    for (const TPlace& p : places) {
        ASSERT_TRUE(Control(p.Id)) << p.Id;
        const RECT r = PlaceOf(Control(p.Id));
        EXPECT_TRUE(EqualRect(&r, &p.Rect)) << p.Id << ": " << r.left << "," << r.top << " " << r.right << ","
                                            << r.bottom;
    }
    SCROLLINFO range{};
    range.cbSize = sizeof range;
    range.fMask = SIF_RANGE;
    GetScrollInfo(Control(ScrollBar1), SB_CTL, &range);
    EXPECT_EQ(range.nMin, 0);
    EXPECT_EQ(range.nMax, 105119);
    EXPECT_EQ(Label(), L"10月10日 金曜 10:15");
}

// At the machine's figure (the one the run names, when it does) and at each
// a monitor may have, told as the system tells a moved window: the client
// area and every control scaled from the form's places, the picture drawn
// at its control's size.
TEST_F(PreviewWindowTest, AtEveryFigureTheFormAndItsPictureAreScaled)
{
    if (const char* expected = std::getenv("TOKINOE_EXPECT_DPI"); expected && *expected) {
        ASSERT_EQ(Preview.Dpi(), std::atoi(expected));
    }
    const HWND form = Preview.Handle();
    Entry(0).Hours = 1u << 0;
    Entry(0).BackColor = RGB(0, 0, 255);
    Schedule.UpdateActiveFlags();
    Preview.SetPosition(12);
    Preview.SetPosition(0);
    for (const int dpi : {Preview.Dpi(), 96, 120, 144, 192}) {
        if (dpi != Preview.Dpi()) {
            RECT now;
            GetWindowRect(form, &now);
            SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&now));
        }
        ASSERT_EQ(Preview.Dpi(), dpi);
        RECT client;
        GetClientRect(form, &client);
        EXPECT_EQ(client.right, MulDiv(600, dpi, 96)) << dpi;
        EXPECT_EQ(client.bottom, MulDiv(487, dpi, 96)) << dpi;
        for (const int id : {Image1, Label1, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, ScrollBar1}) {
            const RECT r = PlaceOf(Control(id));
            const TBox b = ControlDef(id).Place;
            const RECT want{MulDiv(b.X, dpi, 96), MulDiv(b.Y, dpi, 96), MulDiv(b.X + b.Width, dpi, 96),
                            MulDiv(b.Y + b.Height, dpi, 96)};
            EXPECT_TRUE(EqualRect(&r, &want)) << dpi << " " << id << ": " << r.left << "," << r.top << " " << r.right
                                              << "," << r.bottom;
        }
        // The picture fills the image to its far corner: drawn for its size.
        const HDC screen = GetDC(Control(Image1));
        RECT image;
        GetClientRect(Control(Image1), &image);
        const HDC memory = CreateCompatibleDC(screen);
        const HBITMAP copy = CreateCompatibleBitmap(screen, image.right, image.bottom);
        const HGDIOBJ old = SelectObject(memory, copy);
        SendMessageW(Control(Image1), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        EXPECT_EQ(GetPixel(memory, image.right - 2, image.bottom - 2), RGB(0, 0, 255)) << dpi;
        SelectObject(memory, old);
        DeleteObject(copy);
        DeleteDC(memory);
        ReleaseDC(Control(Image1), screen);
    }
}

TEST_F(PreviewWindowTest, LabelAtTheYearsFirstAndLastPositions)
{
    struct TCase {
        int Year;
        const wchar_t* First;
        const wchar_t* Last;
    };
    const TCase cases[] = {
        {2024, L"1月1日 月曜 0:0", L"12月30日 月曜 23:55"},  // a leap year's 31 December is left out
        {2026, L"1月1日 木曜 0:0", L"12月31日 木曜 23:55"},
    };
    for (const TCase& c : cases) {
        Year = c.Year;
        ShowOnce();  // each showing reads the moment anew
        EXPECT_EQ(Preview.Position(), 0);
        EXPECT_EQ(Label(), c.First) << c.Year;
        Preview.SetPosition(105119);
        EXPECT_EQ(Label(), c.Last) << c.Year;
        EXPECT_EQ(BarPosition(), 105119);
        Scroll(SB_LEFT);
        EXPECT_EQ(Preview.Position(), 0);
        EXPECT_EQ(Label(), c.First) << c.Year;
    }
}

TEST_F(PreviewWindowTest, StepButtonsMoveAndStopAtTheYearsEdges)
{
    struct TCase {
        int From;
        int Button;
        int To;
    };
    const TCase cases[] = {
        {287, SpeedButton1, 287},       {288, SpeedButton1, 0},        {11, SpeedButton2, 11},
        {12, SpeedButton2, 0},          {105108, SpeedButton3, 105108}, {105107, SpeedButton3, 105119},
        {104832, SpeedButton4, 104832}, {104831, SpeedButton4, 105119},
    };
    for (const TCase& c : cases) {
        Preview.SetPosition(c.From);
        const HWND button = Control(c.Button);
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(Preview.Position(), c.To) << c.Button << " from " << c.From;
        EXPECT_EQ(BarPosition(), c.To) << c.Button << " from " << c.From;
    }
    Preview.SetPosition(1000);
    EXPECT_EQ(Label(), L"1月4日 日曜 11:20");
    SendMessageW(Control(SpeedButton4), BM_CLICK, 0, 0);
    EXPECT_EQ(Preview.Position(), 1288);
    EXPECT_EQ(Label(), L"1月5日 月曜 11:20");
    // Let go outside the button: no click.
    SendMessageW(Control(SpeedButton3), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(Control(SpeedButton3), WM_LBUTTONUP, 0, MAKELPARAM(30, 10));
    EXPECT_EQ(Preview.Position(), 1288);
    // The buttons leave the keyboard where it was.
    EXPECT_NE(GetFocus(), Control(SpeedButton3));
}

TEST_F(PreviewWindowTest, ScrollBarMovesByOneAndToItsEnds)
{
    struct TCase {
        int From;
        WORD Code;
        int To;
    };
    const TCase cases[] = {
        {0, SB_LINERIGHT, 1},  {5, SB_PAGERIGHT, 6},        {0, SB_LINELEFT, 0},
        {7, SB_PAGELEFT, 6},   {3, SB_RIGHT, 105119},       {105119, SB_LINERIGHT, 105119},
        {500, SB_LEFT, 0},     {105119, SB_PAGELEFT, 105118},
    };
    for (const TCase& c : cases) {
        Preview.SetPosition(c.From);
        Scroll(c.Code);
        EXPECT_EQ(Preview.Position(), c.To) << c.Code << " from " << c.From;
        EXPECT_EQ(BarPosition(), c.To) << c.Code << " from " << c.From;
    }
    Preview.SetPosition(7);
    Scroll(SB_LINERIGHT);
    EXPECT_EQ(Label(), L"1月1日 木曜 0:40");
}

TEST_F(PreviewWindowTest, DrawsAnEntryAndKeepsThePictureWhereNoneApplies)
{
    const std::string green = WriteFile("green.bmp", Bmp24(32, 24, [](int, int) { return TRgb{0, 200, 0}; }));
    Entry(0).BackColor = 0x000000E0;  // red
    Entry(0).Hours = 1u << 0;
    Entry(1).ImagePath.Assign(Cp932FromUtf8(green));
    Entry(1).Layout = 1;  // stretched over the screen
    Entry(1).Hours = 1u << 2;
    Schedule.UpdateActiveFlags();

    Preview.SetPosition(12);  // 1:00, no entry applies
    ShowOnce();
    EXPECT_EQ(Shown(), (TBgr{0, 0, 0}));  // black until an entry is drawn
    EXPECT_EQ(Label(), L"1月1日 木曜 1:0");

    Preview.SetPosition(0);
    EXPECT_EQ(Shown(), (TBgr{0, 0, 0xE0}));
    EXPECT_EQ(PixelOf(Preview.Picture(), 319, 239), (TBgr{0, 0, 0xE0}));
    Preview.SetPosition(12);
    EXPECT_EQ(Label(), L"1月1日 木曜 1:0");
    EXPECT_EQ(Shown(), (TBgr{0, 0, 0xE0}));

    Scroll(SB_PAGERIGHT);  // 1:05
    Preview.SetPosition(24);
    EXPECT_EQ(Shown(), (TBgr{0, 200, 0}));
    EXPECT_EQ(Preview.Picture().Width(), 320);
    EXPECT_EQ(Preview.Picture().Height(), 240);
}

TEST_F(PreviewWindowTest, PictureThatCannotBeReadGivesABoxAndTheWindowStays)
{
    const std::string broken = WriteFile("壊れた.jpg", "not a JPEG at all");
    std::string expected;
    try {
        LoadPicture(broken);
    } catch (const std::exception& e) {
        expected = JapaneseErrorText(e);
    }
    ASSERT_FALSE(expected.empty());
    Entry(0).BackColor = 0x00E00000;  // blue
    Entry(0).Hours = 1u << 0;
    Entry(1).ImagePath.Assign(Cp932FromUtf8(broken));
    Entry(1).Hours = 1u << 2;
    Schedule.UpdateActiveFlags();
    ShowOnce();
    ASSERT_EQ(Shown(), (TBgr{0xE0, 0, 0}));

    TBoxCatcher box;
    Preview.SetPosition(24);  // the box's own loop runs until the catcher presses OK
    box.Join();
    EXPECT_EQ(Utf8(box.Text), expected);
    EXPECT_EQ(box.Owner, Preview.Handle());
    EXPECT_TRUE(IsWindow(Preview.Handle()));
    EXPECT_EQ(Preview.Position(), 24);
    EXPECT_EQ(Label(), L"1月1日 木曜 2:0");
    EXPECT_EQ(Shown(), (TBgr{0xE0, 0, 0}));  // the picture as it was

    // ... and it goes on working.
    SendMessageW(Control(SpeedButton2), BM_CLICK, 0, 0);
    EXPECT_EQ(Preview.Position(), 12);
    Preview.SetPosition(0);
    EXPECT_EQ(Label(), L"1月1日 木曜 0:0");
    EXPECT_EQ(Shown(), (TBgr{0xE0, 0, 0}));
}

TEST_F(PreviewWindowTest, ModalOverItsOwnerAndHiddenAfterwards)
{
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(owner);
    Preview.SetPosition(5000);
    std::atomic<bool> ownerEnabledMeanwhile{true};
    std::atomic<bool> seen{false};
    std::thread closer([&] {
        for (int i = 0; i < 1000 && !IsWindowVisible(Preview.Handle()); ++i)
            Sleep(10);
        seen = IsWindowVisible(Preview.Handle()) != FALSE;
        ownerEnabledMeanwhile = IsWindowEnabled(owner) != FALSE;
        PostMessageW(Preview.Handle(), WM_CLOSE, 0, 0);
    });
    Preview.ShowModal(owner);
    closer.join();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(ownerEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetWindow(Preview.Handle(), GW_OWNER), owner);
    EXPECT_FALSE(IsWindowVisible(Preview.Handle()));
    EXPECT_TRUE(IsWindow(Preview.Handle()));  // hidden, not destroyed
    EXPECT_EQ(Preview.Position(), 5000);
    // Centred on the screen.
    RECT r;
    GetWindowRect(Preview.Handle(), &r);
    EXPECT_NEAR(r.left + r.right, GetSystemMetrics(SM_CXSCREEN), 1);
    EXPECT_NEAR(r.top + r.bottom, GetSystemMetrics(SM_CYSCREEN), 1);
    DestroyWindow(owner);
}

// The glyphs land in their box as the strip holds them (straight alpha
// over what was there), each normal and greyed one from its own cell.
TEST(GlyphsTest, DrawEachCellOfTheStripCentredWithItsAlpha)
{
    std::ifstream in(PathFromUtf8(TOKINOE_GLYPHS_BMP), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(file.size(), 122u);
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
    const std::size_t offset = at(10) | at(11) << 8;
    constexpr int Glyphs = 16, StripWidth = 16 * 2 * Glyphs;
    ASSERT_EQ(file.size(), offset + StripWidth * 16 * 4);

    constexpr int Box = 22;  // a glyph centred at (3, 3)
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Box;
    info.bmiHeader.biHeight = -Box;  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(target);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, target);
    auto* pixels = static_cast<std::uint8_t*>(bits);
    const TBgr ground{50, 100, 200};
    int opaque = 0;
    for (int cell = 0; cell < 2 * Glyphs; ++cell) {
        for (int i = 0; i < Box * Box; ++i) {
            pixels[4 * i] = static_cast<std::uint8_t>(ground.B);
            pixels[4 * i + 1] = static_cast<std::uint8_t>(ground.G);
            pixels[4 * i + 2] = static_cast<std::uint8_t>(ground.R);
        }
        const RECT box{0, 0, Box, Box};
        DrawGlyph(dc, static_cast<TWinGlyph>(cell % Glyphs), box, cell < Glyphs);
        GdiFlush();
        for (int y = 0; y < Box; ++y) {
            for (int x = 0; x < Box; ++x) {
                const std::uint8_t* got = pixels + 4 * (y * Box + x);
                TBgr want = ground;
                const int gx = x - 3, gy = y - 3;
                if (gx >= 0 && gx < 16 && gy >= 0 && gy < 16) {
                    const std::size_t p = offset + 4 * ((15 - gy) * StripWidth + cell * 16 + gx);
                    const int a = at(p + 3);
                    const auto over = [&](int src, int dst) { return (src * a + dst * (255 - a) + 127) / 255; };
                    want = {over(at(p), ground.B), over(at(p + 1), ground.G), over(at(p + 2), ground.R)};
                    opaque += a == 255;
                }
                ASSERT_NEAR(got[0], want.B, 2) << "cell " << cell << " at " << x << "," << y;
                ASSERT_NEAR(got[1], want.G, 2) << "cell " << cell << " at " << x << "," << y;
                ASSERT_NEAR(got[2], want.R, 2) << "cell " << cell << " at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(opaque, 0);  // the strip is not empty
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
}

// At twice 96 each pixel of a glyph is a square of four, as sharp as the
// drawing; at one and a half it is resampled into its 24-pixel square,
// nothing drawn outside it.
TEST(GlyphsTest, AtOtherFiguresTheGlyphKeepsToItsSide)
{
    EXPECT_EQ(GlyphSide(96), 16);
    EXPECT_EQ(GlyphSide(144), 24);
    EXPECT_EQ(GlyphSide(192), 32);
    constexpr int Box = 40;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Box;
    info.bmiHeader.biHeight = -Box;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(target);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, target);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    const auto draw = [&](TWinGlyph glyph, int dpi) {
        std::fill_n(static_cast<std::uint32_t*>(bits), Box * Box, 0x00C86432u);
        const RECT box{0, 0, Box, Box};
        DrawGlyph(dc, glyph, box, true, dpi);
        GdiFlush();
        return std::vector<std::uint32_t>(pixels, pixels + Box * Box);
    };
    const auto at = [](const std::vector<std::uint32_t>& p, int x, int y) { return p[y * Box + x] & 0xFFFFFFu; };
    for (const TWinGlyph glyph : {TWinGlyph::MoveBack, TWinGlyph::Picture, TWinGlyph::DayForward}) {
        const auto small = draw(glyph, 96);  // at (12, 12)
        const auto large = draw(glyph, 192);  // at (4, 4)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(at(large, 4 + x, 4 + y), at(small, 12 + x / 2, 12 + y / 2)) << x << "," << y;
        const auto middle = draw(glyph, 144);  // at (8, 8)
        // What the glyph adds to the ground, channel by channel, is its
        // premultiplied colour: resampling keeps its sum, 9/4 as large.
        const auto added = [&](const std::vector<std::uint32_t>& p, int x0, int side) {
            long sum = 0;
            for (int y = x0; y < x0 + side; ++y)
                for (int x = x0; x < x0 + side; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum += static_cast<int>((p[y * Box + x] >> (8 * c)) & 0xFF) -
                               static_cast<int>((0xC86432u >> (8 * c)) & 0xFF);
            return sum;
        };
        for (int y = 0; y < Box; ++y)
            for (int x = 0; x < Box; ++x)
                if (x < 8 || x >= 32 || y < 8 || y >= 32) {
                    ASSERT_EQ(at(middle, x, y), 0xC86432u) << x << "," << y;
                }
        const long want = added(small, 12, 16) * 9 / 4;
        EXPECT_NE(want, 0);
        EXPECT_NEAR(added(middle, 8, 24), want, std::abs(want) / 10 + 9 * 16) << static_cast<int>(glyph);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
}

// The child role "show" for the X11 test: a window to own the preview, the
// preview over it at position ARGV[1] with every hour drawn in a blue of its
// own; once it shows, the file ARGV[0] gets the places on the screen of its
// client area, of the scroll bar's thumb and of nine tenths along the
// bar's track ("X Y THUMB_X THUMB_Y TARGET_X"), and when it is closed the
// position and label are printed.
int ShowForScreenshot(const std::vector<std::wstring>& args)
{
    if (args.size() != 2)
        return 64;
    RegisterWicDecoders();
    TempDir dir;
    TSchedule schedule = TSchedule::InFolder(dir.Folder(), [] { return TToday{2026, 100}; });
    for (TWallEntry& e : schedule.Entries)
        ClearEntry(e);
    ClearEntry(schedule.LastEntry);
    schedule.Entries[0].BackColor = 0x00C07820;
    schedule.Entries[0].Hours = 0x00FFFFFF;
    schedule.UpdateActiveFlags();
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    TPictureCache pictures;
    TPreviewWindow preview(GetModuleHandleW(nullptr), schedule, pictures, [] { return 2026; }, SIZE{1024, 768});
    preview.SetPosition(std::stoi(args[1]));
    std::thread reporter([&] {
        for (int i = 0; i < 2000 && !IsWindowVisible(preview.Handle()); ++i)
            Sleep(10);
        Sleep(300);
        POINT origin{0, 0};
        ClientToScreen(preview.Handle(), &origin);
        // At position 0 the thumb stands right after the left arrow.
        RECT r;
        GetWindowRect(GetDlgItem(preview.Handle(), ScrollBar1), &r);
        const int arrow = GetSystemMetrics(SM_CXHSCROLL);
        const int track = r.right - r.left - 2 * arrow;
        std::ofstream(std::filesystem::path(args[0]))
            << origin.x << ' ' << origin.y << ' ' << r.left + arrow + GetSystemMetrics(SM_CXHTHUMB) / 2 << ' '
            << (r.top + r.bottom) / 2 << ' ' << r.left + arrow + track * 9 / 10 << '\n';
    });
    preview.ShowModal(owner);
    reporter.join();
    std::printf("position %d label %s\n", preview.Position(), Utf8(preview.MomentLabel()).c_str());
    std::fflush(stdout);
    DestroyWindow(owner);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunTestsOrChild(argc, argv, {{L"show", &ShowForScreenshot}});
}
