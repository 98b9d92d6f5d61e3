// The picture panes: loading by file dialog, menu and drop (and refusing files), painting by
// pixels, and dragging a judgement range with the mouse.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

constexpr COLORREF kGrey = 0x808080;

// A 32-bit BMP file: the platform's reader shows it, the engine's reader refuses it.
std::string Write32BitBmp(const std::string& path, const Picture& picture) {
    std::vector<std::uint8_t> b;
    auto put16 = [&](std::uint32_t v) {
        b.push_back(v & 0xFF);
        b.push_back((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::uint32_t dataSize = 4u * picture.width * picture.height;
    put16(0x4D42);
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(picture.width);
    put32(picture.height);
    put16(1);
    put16(32);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const COLORREF c = PixelAt(picture, x, y);
            b.push_back((c >> 16) & 0xFF);
            b.push_back((c >> 8) & 0xFF);
            b.push_back(c & 0xFF);
            b.push_back(0);
        }
    }
    WriteFileBytes(path, b);
    return path;
}

class PaneTest : public MainDialogTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainDialogTest::SetUp());
        SetClientSize(600, 500);  // panes of 280 x 363
    }

    void SetClientSize(int cx, int cy) {
        RECT window;
        RECT client;
        main_.GetWindowRect(&window);
        main_.GetClientRect(&client);
        main_.SetWindowPos(
            nullptr, window.left, window.top, cx + (window.right - window.left) - client.right,
            cy + (window.bottom - window.top) - client.bottom, SWP_NOZORDER | SWP_NOMOVE);
        ProcessEvents();
    }

    std::string Write(const std::string& name, const Picture& picture) {
        return BmpBuilder(picture).WriteTo(dir_.File(name));
    }

    CStatic& Pane(int side) { return side == 1 ? main_.m_stcPane1 : main_.m_stcPane2; }

    std::string PathText(int side) {
        CString text;
        (side == 1 ? main_.m_editPath1 : main_.m_editPath2).GetWindowText(text);
        return text.str();
    }

    // Checks what a pane shows: the picture at natural size from its top-left corner, cropped
    // by the pane, and grey elsewhere.
    void ExpectPaneShows(int side, const Picture& picture) {
        ProcessEvents();
        const PixelBuffer shown = GrabWindow(Pane(side).GetSafeHwnd());
        RECT client;
        Pane(side).GetClientRect(&client);
        ASSERT_EQ(shown.width, client.right);
        ASSERT_EQ(shown.height, client.bottom);
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const bool inside = x < picture.width && y < picture.height;
                const COLORREF want = inside ? PixelAt(picture, x, y) : kGrey;
                const COLORREF got = ColorFromPixel(shown.pixels[y * shown.width + x]);
                if (got != want && ++wrong <= 3) {
                    ADD_FAILURE() << "pane " << side << " at (" << x << ", " << y << "): shows "
                                  << std::hex << got << ", expected " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels wrong in pane " << side;
    }
};

// ---- Loading ------------------------------------------------------------------------------

TEST_F(PaneTest, FileDialogLoadsTheBareNameInTheFolderItLeftCurrent) {
    CurrentFolderGuard guard;
    TempDir elsewhere;
    // A different picture of the same name in the folder that is current before the dialog.
    BmpBuilder(MakePicture(5, 5, 0x0000FF)).WriteTo(elsewhere.File("pic.bmp"));
    std::filesystem::current_path(elsewhere.path());
    const Picture picture = DistinctPicture(30, 20);
    const std::string chosen = Write("pic.bmp", picture);
    script_.filePaths = {chosen};

    InjectClick(main_.m_btnOpen1.GetSafeHwnd());

    ASSERT_EQ(script_.fileDialogs.size(), 1u);
    const FileDialogCall& call = script_.fileDialogs[0];
    EXPECT_TRUE(call.open);
    EXPECT_EQ(call.title, "Open Bitmap File");
    EXPECT_EQ(call.defaultExt, "bmp");
    EXPECT_EQ(call.fileName, "*.bmp");
    EXPECT_EQ(call.filter,
              "bitmap files(*.bmp)|*.bmp|PNG ファイル(*.png)|*.png|"
              "すべての画像(*.bmp;*.png)|*.bmp;*.png||");
    EXPECT_EQ(call.flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR), 6u);
    EXPECT_EQ(main_.m_nWidth1, 30);
    EXPECT_EQ(main_.m_nHeight1, 20);
    EXPECT_EQ(EnginePicture1(main_.m_engine).pixels, picture.pixels);
    EXPECT_EQ(PathText(1), chosen);
    EXPECT_TRUE(script_.messages.empty());
    ExpectPaneShows(1, picture);
    ExpectPaneShows(2, Picture{});
}

TEST_F(PaneTest, MenuOpensPicture2AndCancelChangesNothing) {
    CurrentFolderGuard guard;
    const Picture picture = DistinctPicture(12, 9);
    script_.filePaths = {"", Write("two.bmp", picture)};
    main_.SendMessage(WM_COMMAND, ID_OPEN_PICTURE2);
    EXPECT_EQ(main_.m_engine.m_bLoaded2, 0);
    EXPECT_EQ(PathText(2), "");

    main_.SendMessage(WM_COMMAND, ID_OPEN_PICTURE2);
    EXPECT_EQ(script_.fileDialogs.size(), 2u);
    EXPECT_EQ(main_.m_engine.m_bLoaded2, 1);
    EXPECT_EQ(main_.m_nWidth2, 12);
    EXPECT_EQ(main_.m_engine.m_bLoaded1, 0);
    EXPECT_EQ(StatusLine(2), "画像② ： 12×9");
    ExpectPaneShows(2, picture);
}

TEST_F(PaneTest, DropLoadsOnlyTheFirstFileOnThePaneItLandsOn) {
    const Picture first = DistinctPicture(40, 30);
    const std::vector<std::string> files = {Write("a.bmp", first),
                                            Write("b.bmp", MakePicture(50, 50, 0xFF)),
                                            Write("c.bmp", MakePicture(60, 60, 0xFF00))};
    InjectDropFiles(main_.m_stcPane2.GetSafeHwnd(), files);
    EXPECT_EQ(main_.m_nWidth2, 40);
    EXPECT_EQ(main_.m_nHeight2, 30);
    EXPECT_EQ(EnginePicture2(main_.m_engine).pixels, first.pixels);
    EXPECT_EQ(PathText(2), files[0]);
    EXPECT_EQ(main_.m_engine.m_bLoaded1, 0);
    EXPECT_EQ(PathText(1), "");
    ExpectPaneShows(2, first);

    // The dialog itself accepts no drop.
    InjectDropFiles(main_.GetSafeHwnd(), {files[1]});
    EXPECT_EQ(main_.m_engine.m_bLoaded1, 0);
    EXPECT_EQ(main_.m_nWidth2, 40);
}

// A file refused by the platform's reader or by the engine's: the earlier picture stays whole.
struct RefusalCase {
    const char* name;
    bool platformReads;  // false: the display load fails; true: the engine refuses the pixels
    bool byDialog;       // false: dropped on the pane
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class PaneRefusal : public PaneTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PaneRefusal, KeepsTheEarlierPictureButShowsTheNewPath) {
    const Picture earlier = DistinctPicture(20, 10);
    const std::string earlierPath = Write("earlier.bmp", earlier);
    InjectDropFiles(main_.m_stcPane1.GetSafeHwnd(), {earlierPath});
    main_.m_engine.m_rcRange1 = RECT{2, 3, 4, 5};
    main_.m_engine.m_bUseRange = 1;
    main_.m_statusPanel.Refresh();
    const CBitmap* bitmap = main_.m_pBitmap1;
    const std::vector<std::string> lines = {StatusLine(1), StatusLine(3)};

    std::string bad;
    if (GetParam().platformReads) {
        bad = Write32BitBmp(dir_.File("deep.bmp"), DistinctPicture(33, 44));
    } else {
        bad = dir_.File("text.bmp");
        WriteFileBytes(bad, {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
    }
    CurrentFolderGuard guard;
    if (GetParam().byDialog) {
        script_.filePaths = {bad};
        main_.OnOpenPicture1();
    } else {
        InjectDropFiles(main_.m_stcPane1.GetSafeHwnd(), {bad});
    }
    // The message box, once closed, uncovers the pane, which shows the earlier picture again.
    ExpectPaneShows(1, earlier);

    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::App);
    if (!GetParam().platformReads) {
        // The reason follows on a line of its own.
        const std::string prefix = "読み込みに失敗しました\n";
        EXPECT_EQ(script_.messages[0].text.rfind(prefix, 0), 0u) << script_.messages[0].text;
        EXPECT_GT(script_.messages[0].text.size(), prefix.size());
    }
    EXPECT_EQ(script_.messages[0].type, MB_OK);
    EXPECT_EQ(main_.m_pBitmap1, bitmap);
    EXPECT_EQ(main_.m_nWidth1, 20);
    EXPECT_EQ(main_.m_nHeight1, 10);
    EXPECT_EQ(main_.m_engine.m_nWidth1, 20);
    EXPECT_EQ(EnginePicture1(main_.m_engine).pixels, earlier.pixels);
    EXPECT_EQ(main_.m_engine.m_rcRange1.right, 4) << "the range stays";
    EXPECT_EQ(StatusLine(1), lines[0]);
    EXPECT_EQ(StatusLine(3), lines[1]);
    EXPECT_EQ(PathText(1), bad);
}

INSTANTIATE_TEST_SUITE_P(Pane, PaneRefusal,
                         ::testing::Values(RefusalCase{"DisplayLoadFailsOnDrop", false, false},
                                           RefusalCase{"EngineRefusesOnDrop", true, false},
                                           RefusalCase{"DisplayLoadFailsByDialog", false, true},
                                           RefusalCase{"EngineRefusesByDialog", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaneTest, LoadingResetsOnlyThatPicturesRange) {
    main_.LoadPicture2(Write("two.bmp", MakePicture(30, 20, 0x654321)).c_str());
    main_.m_engine.m_rcRange2 = RECT{1, 1, 5, 5};
    main_.m_engine.m_rcRange1 = RECT{7, 7, 8, 8};
    main_.m_engine.m_bUseRange = 1;
    main_.LoadPicture1(Write("one.bmp", MakePicture(64, 48, 0x123456)).c_str());
    EXPECT_EQ(main_.m_engine.m_rcRange1.left, 0);
    EXPECT_EQ(main_.m_engine.m_rcRange1.top, 0);
    EXPECT_EQ(main_.m_engine.m_rcRange1.right, 63);
    EXPECT_EQ(main_.m_engine.m_rcRange1.bottom, 47);
    EXPECT_EQ(main_.m_engine.m_rcRange2.right, 5);
    EXPECT_EQ(main_.m_engine.m_bUseRange, 1);
    EXPECT_EQ(StatusLine(3), "画像① ： (0，0)-(63，47)");
}

TEST_F(PaneTest, LoadingEitherPictureClosesTheViewerWindow) {
    const std::string samples = std::string(TWINSEAM_SOURCE_DIR) + "/samples/";
    for (int side : {1, 2}) {
        main_.LoadPicture1((samples + "scene-part1.bmp").c_str());
        main_.LoadPicture2((samples + "scene-part2.bmp").c_str());
        main_.OnStart();
        ASSERT_NE(main_.m_pResultView->GetSafeHwnd(), nullptr) << "START shows its hit";
        const std::string path = Write("small.bmp", MakePicture(8, 8, 0x112233));
        side == 1 ? main_.LoadPicture1(path.c_str()) : main_.LoadPicture2(path.c_str());
        EXPECT_EQ(main_.m_pResultView->GetSafeHwnd(), nullptr) << "picture " << side;
    }
}

// ---- Painting -----------------------------------------------------------------------------

TEST_F(PaneTest, PanesAreGreyBeforeAnyLoad) {
    EXPECT_EQ(main_.m_nWidth1, 0);
    EXPECT_EQ(main_.m_nHeight2, 0);
    main_.Invalidate();
    main_.UpdateWindow();
    ExpectPaneShows(1, Picture{});
    ExpectPaneShows(2, Picture{});
}

TEST_F(PaneTest, LargePictureIsCroppedAndRepaintedWithTheDialog) {
    const Picture large = DistinctPicture(400, 500);
    main_.LoadPicture2(Write("large.bmp", large).c_str());
    ExpectPaneShows(2, large);

    // Scribble over the pane; the dialog's next painting puts the picture back.
    CDC* dc = main_.m_stcPane2.GetDC();
    dc->FillSolidRect(0, 0, 50, 50, 0x00FF00);
    main_.m_stcPane2.ReleaseDC(dc);
    main_.Invalidate();
    main_.UpdateWindow();
    ExpectPaneShows(2, large);
}

// ---- Range drags --------------------------------------------------------------------------

struct MouseStep {
    UINT message;
    POINT pt;
    WPARAM keys;
};

struct DragCase {
    const char* name;
    int width, height;  // picture 1
    std::vector<MouseStep> steps;
    bool changes;  // false: the range and the option stay as loading left them
    RECT range;
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

MouseStep Down(int x, int y) {
    return {WM_LBUTTONDOWN, {x, y}, MK_LBUTTON};
}
MouseStep Move(int x, int y, WPARAM keys = MK_LBUTTON) {
    return {WM_MOUSEMOVE, {x, y}, keys};
}
MouseStep Up(int x, int y, WPARAM keys = 0) {
    return {WM_LBUTTONUP, {x, y}, keys};
}

const std::vector<DragCase> kDrags = {
    {"up and left normalises",
     100,
     80,
     {Down(50, 40), Move(30, 30), Up(10, 20)},
     true,
     {10, 20, 50, 40}},
    {"click selects one pixel", 100, 80, {Down(30, 25), Up(30, 25)}, true, {30, 25, 30, 25}},
    {"release left of and above the pane gives 0",
     100,
     80,
     {Down(20, 30), Up(-15, -7)},
     true,
     {0, 0, 20, 30}},
    {"release beyond the picture gives its last column and row",
     100,
     80,
     {Down(20, 30), Move(500, 500), Up(500, 700)},
     true,
     {20, 30, 99, 79}},
    {"release beyond the pane selects unseen parts of a large picture",
     400,
     500,
     {Down(10, 12), Up(350, 420)},
     true,
     {10, 12, 350, 420}},
    {"shift held while moving still ends the drag",
     100,
     80,
     {Down(10, 10), Move(40, 40, MK_LBUTTON | MK_SHIFT), Up(40, 40, MK_SHIFT)},
     true,
     {10, 10, 40, 40}},
    {"press right of the picture starts nothing", 100, 80, {Down(100, 10), Up(20, 20)}, false, {}},
    {"press below the picture starts nothing", 100, 80, {Down(10, 80), Up(20, 20)}, false, {}},
    {"release without a press does nothing", 100, 80, {Up(20, 20)}, false, {}},
};

class PaneDrag : public PaneTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(PaneDrag, SetsTheRangeOnRelease) {
    const DragCase& c = GetParam();
    main_.LoadPicture1(Write("one.bmp", DistinctPicture(c.width, c.height)).c_str());
    const HWND pane = main_.m_stcPane1.GetSafeHwnd();
    for (const MouseStep& step : c.steps) {
        InjectMouse(pane, step.message, step.pt, step.keys);
    }
    const RECT& r = main_.m_engine.m_rcRange1;
    const RECT expected = c.changes ? c.range : RECT{0, 0, c.width - 1, c.height - 1};
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
    EXPECT_EQ(main_.m_engine.m_bUseRange, c.changes ? 1 : 0);
    EXPECT_EQ(main_.m_bDragging1, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(main_.m_engine.m_rcRange2.right, 0) << "picture 2's range is untouched";
}

INSTANTIATE_TEST_SUITE_P(Pane, PaneDrag, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PaneTest, NoDragStartsOnAPaneWithoutPicture) {
    main_.LoadPicture1(Write("one.bmp", DistinctPicture(50, 50)).c_str());
    const HWND pane2 = main_.m_stcPane2.GetSafeHwnd();
    InjectMouse(pane2, WM_LBUTTONDOWN, POINT{0, 0}, MK_LBUTTON);
    EXPECT_EQ(main_.m_bDragging2, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    InjectMouse(pane2, WM_LBUTTONUP, POINT{0, 0}, 0);
    EXPECT_EQ(main_.m_engine.m_bUseRange, 0);
}

TEST_F(PaneTest, PressCapturesTheMouseForThePane) {
    main_.LoadPicture2(Write("two.bmp", DistinctPicture(50, 50)).c_str());
    const HWND pane = main_.m_stcPane2.GetSafeHwnd();
    InjectMouse(pane, WM_LBUTTONDOWN, POINT{5, 6}, MK_LBUTTON);
    EXPECT_EQ(main_.m_bDragging2, 1);
    EXPECT_EQ(GetCapture(), pane);
    EXPECT_EQ(main_.m_ptDragStart.x, 5);
    EXPECT_EQ(main_.m_ptDragStart.y, 6);
    InjectMouse(pane, WM_LBUTTONUP, POINT{9, 9}, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(main_.m_engine.m_rcRange2.right, 9);
}

// The rubber band as the dialog shows it, over pane 1.
class RubberBand : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        picture_ = DistinctPicture(400, 500);
        main_.LoadPicture1(Write("one.bmp", picture_).c_str());
        POINT origin{0, 0};
        main_.m_stcPane1.MapWindowPoints(&main_, &origin, 1);
        origin_ = origin;
        main_.m_stcPane1.GetClientRect(&paneClient_);
    }

    // What the dialog shows at pane-client point (x, y).
    COLORREF At(int x, int y) {
        ProcessEvents();
        return GrabPixel(main_.GetSafeHwnd(), origin_.x + x, origin_.y + y);
    }
    bool Outline(int x, int y) { return At(x, y) == 0 && PixelAt(picture_, x, y) != 0; }
    bool ShowsPicture(int x, int y) { return At(x, y) == PixelAt(picture_, x, y); }

    void Mouse(UINT message, int x, int y, WPARAM keys) {
        InjectMouse(main_.m_stcPane1.GetSafeHwnd(), message, POINT{x, y}, keys);
    }

    ::Picture picture_;
    POINT origin_{0, 0};
    RECT paneClient_{};
};

TEST_F(RubberBand, OutlinesTheRangeAndIsWipedByTheNextMoveAndTheRelease) {
    Mouse(WM_LBUTTONDOWN, 20, 10, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 60, 50, MK_LBUTTON);
    for (const POINT p : {POINT{20, 10}, POINT{60, 10}, POINT{60, 50}, POINT{20, 50}, POINT{40, 10},
                          POINT{60, 30}, POINT{40, 50}, POINT{20, 30}}) {
        EXPECT_TRUE(Outline(p.x, p.y)) << "outline missing at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_TRUE(ShowsPicture(40, 30)) << "the inside is not drawn";
    EXPECT_TRUE(ShowsPicture(61, 30)) << "the outline is one pixel wide";

    Mouse(WM_MOUSEMOVE, 30, 20, MK_LBUTTON);
    EXPECT_TRUE(ShowsPicture(60, 50)) << "the previous outline is wiped";
    EXPECT_TRUE(Outline(30, 20));

    Mouse(WM_LBUTTONUP, 30, 20, 0);
    EXPECT_TRUE(ShowsPicture(30, 20));
    EXPECT_TRUE(ShowsPicture(20, 10));
}

TEST_F(RubberBand, StaysInsideThePane) {
    Mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 2000, 2000, MK_LBUTTON);
    const int right = paneClient_.right - 1;
    const int bottom = paneClient_.bottom - 1;
    EXPECT_TRUE(Outline(right, bottom));
    EXPECT_TRUE(Outline(right, 10));
    EXPECT_TRUE(Outline(10, bottom));
    Mouse(WM_LBUTTONUP, 2000, 2000, 0);
}

TEST_F(RubberBand, NoneWhileShiftOrAnotherButtonIsHeld) {
    Mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    for (const WPARAM keys :
         {MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_CONTROL, MK_LBUTTON | MK_RBUTTON, WPARAM{0}}) {
        Mouse(WM_MOUSEMOVE, 50, 40, keys);
        EXPECT_TRUE(ShowsPicture(50, 40)) << "keys " << keys;
        EXPECT_TRUE(ShowsPicture(10, 40)) << "keys " << keys;
    }
    Mouse(WM_LBUTTONUP, 50, 40, 0);
}

}  // namespace
}  // namespace twinseam_test
