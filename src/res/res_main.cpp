// Resources of the main window: main dialog, About box, status panel, menu, strings, icon,
// version block.
#include <vector>

#include "platform/resources.h"
#include "res/resource_ids.h"

namespace {

// Builds the main window's resources as plain data and registers them during static
// initialisation, before main runs. Each dialog, the menu and the icon has a function that returns
// its template; the initialiser at the end of the file calls these in turn. Templates refer to
// each other by number only, as the main dialog does to its menu and the About box to the icon, so
// those identifiers have to stay in step. The icon is the one resource that is computed: it is
// painted pixel by pixel, later shapes covering earlier ones.
constexpr const char* kFont = "ＭＳ Ｐゴシック";
// Used by both the About box and the version block, so the two show the same text.
constexpr const char* kNotice = "© 2026 Twinseam authors";

// SS_NOTIFY makes a static control report mouse clicks to its parent; without it the panes would
// be silent.
constexpr DWORD kPaneStyle = WS_BORDER | SS_GRAYFRAME | SS_NOTIFY | SS_SUNKEN;
// Read-only but still a tab stop, so a path too long for the box can be scrolled and copied from
// the keyboard.
constexpr DWORD kPathStyle = WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL;

// The panes mirror each other: the second starts at 157 and is 132 wide, which ends exactly at the
// dialog width of 289. Only the panes carry WS_EX_ACCEPTFILES, so a dropped file arrives at one
// particular pane.
DialogTemplate MainDialog() {
    return DialogTemplate{
        IDD_JOIN_DIALOG,
        "Twinseam",
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
            WS_MAXIMIZEBOX | DS_SETFONT,
        WS_EX_APPWINDOW,
        0,
        0,
        289,
        255,
        IDR_MAIN_MENU,
        kFont,
        9,
        {
            {ControlClass::Static, "", IDC_PANE1, kPaneStyle, WS_EX_ACCEPTFILES, 0, 0, 132, 127},
            {ControlClass::Button, "開く", IDC_OPEN1, WS_TABSTOP, 0, 104, 139, 26, 14},
            {ControlClass::Static, "", IDC_PANE2, kPaneStyle, WS_EX_ACCEPTFILES, 157, 0, 132, 127},
            {ControlClass::Button, "開く", IDC_OPEN2, WS_TABSTOP, 0, 256, 139, 26, 14},
            {ControlClass::Edit, "", IDC_PATH1, kPathStyle, 0, 0, 135, 93, 18},
            {ControlClass::Edit, "", IDC_PATH2, kPathStyle, 0, 156, 135, 93, 18},
            {ControlClass::Button, "START", IDC_START, WS_TABSTOP, 0, 185, 199, 79, 40},
        },
    };
}

// The text "#128" of the SS_ICON control is a resource number, not a caption. It has to equal
// IDR_MAINFRAME, under which AppIcon is registered.
DialogTemplate AboutDialog() {
    return DialogTemplate{
        IDD_ABOUTBOX,
        "Twinseamのﾊﾞｰｼﾞｮﾝ情報",
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
        0,
        0,
        0,
        235,
        55,
        0,
        kFont,
        9,
        {
            {ControlClass::Static, "#128", IDC_STATIC, SS_ICON, 0, 11, 17, 20, 20},
            {ControlClass::Static, "Twinseam Version 0.5", IDC_STATIC, SS_NOPREFIX | WS_GROUP, 0,
             40, 10, 119, 8},
            {ControlClass::Static, kNotice, IDC_STATIC, WS_GROUP, 0, 40, 25, 119, 8},
            {ControlClass::Button, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 178, 7,
             50, 14},
        },
    };
}

// The value lines use consecutive identifiers, IDC_STATUS_SIZE1 (1066) up to + 6 (1072), followed
// by IDC_STATUS_MAXHITS (1073). A new identifier must stay out of that run. The English texts are
// placeholders for the values.
DialogTemplate StatusPanel() {
    return DialogTemplate{
        IDD_STATUS_PANEL,
        "",
        WS_CHILD | WS_VISIBLE | WS_BORDER | DS_SETFONT,
        0,
        0,
        0,
        292,
        51,
        0,
        kFont,
        9,
        {
            {ControlClass::Static, "画像サイズ", IDC_STATIC, SS_LEFT, 0, 4, 5, 33, 8},
            {ControlClass::Static, "判定範囲", IDC_STATIC, SS_LEFT, 0, 4, 27, 29, 9},
            {ControlClass::Static, "Size1", IDC_STATUS_SIZE1, SS_LEFT, 0, 44, 5, 66, 8},
            {ControlClass::Static, "Size2", IDC_STATUS_SIZE1 + 1, SS_LEFT, 0, 44, 16, 66, 8},
            {ControlClass::Static, "Range1", IDC_STATUS_SIZE1 + 2, SS_LEFT, 0, 39, 27, 106, 8},
            {ControlClass::Static, "Range2", IDC_STATUS_SIZE1 + 3, SS_LEFT, 0, 39, 38, 106, 8},
            {ControlClass::Static, "", IDC_STATIC, SS_BLACKFRAME | SS_SUNKEN, 0, 148, 3, 1, 46},
            {ControlClass::Static, "ExclColor", IDC_STATUS_SIZE1 + 4, SS_LEFT, 0, 153, 5, 116, 8},
            {ControlClass::Static, "MinPixels", IDC_STATUS_SIZE1 + 5, SS_LEFT, 0, 153, 16, 122, 8},
            {ControlClass::Static, "ExcludeFull", IDC_STATUS_SIZE1 + 6, SS_LEFT, 0, 153, 27, 122,
             8},
            {ControlClass::Static, "MaxHits", IDC_STATUS_MAXHITS, SS_LEFT, 0, 153, 38, 122, 8},
        },
    };
}

// Entries that open a submenu have identifier 0 and a list of children; commands have an
// identifier and an empty list. The entry with a null text and identifier 0 separates the exit
// command from the others.
MenuTemplate MainMenu() {
    return MenuTemplate{
        IDR_MAIN_MENU,
        {
            {"ファイル",
             0,
             {
                 {"画像①を開く", ID_OPEN_PICTURE1, {}},
                 {"画像②を開く", ID_OPEN_PICTURE2, {}},
                 {"複数の画像を結合...", ID_BATCH_JOIN, {}},
                 {nullptr, 0, {}},
                 {"アプリケーションの終了", ID_APP_EXIT, {}},
             }},
            {"設定",
             0,
             {
                 {"一致判定の設定", ID_MATCH_SETTINGS, {}},
                 {"画像化の設定", ID_RENDER_SETTINGS, {}},
             }},
            {"ヘルプ", 0, {{"ﾊﾞｰｼﾞｮﾝ情報", ID_APP_ABOUT, {}}}},
        },
    };
}

// The icon: two overlapping pictures of one landscape, the second lying over the lower right
// of the first, with the first one's hidden corner outlined where they overlap. Drawn for an
// n x n image (32 or 16) from coordinates on a 32 x 32 grid.
IconImage DrawAppIcon(int n) {
    // Colours of the 16-colour palette.
    constexpr COLORREF black = RGB(0, 0, 0);
    constexpr COLORREF green = RGB(0, 128, 0);
    constexpr COLORREF navy = RGB(0, 0, 128);
    constexpr COLORREF grey = RGB(128, 128, 128);
    constexpr COLORREF silver = RGB(192, 192, 192);
    constexpr COLORREF lime = RGB(0, 255, 0);
    constexpr COLORREF yellow = RGB(255, 255, 0);
    constexpr COLORREF aqua = RGB(0, 255, 255);
    constexpr COLORREF white = RGB(255, 255, 255);

    // Pixels that no later step paints keep CLR_NONE, which leaves the area around the two
    // pictures without a colour.
    IconImage image{n, std::vector<COLORREF>(static_cast<size_t>(n) * n, CLR_NONE)};
    auto at = [&](int x, int y) -> COLORREF& { return image.pixels[y * n + x]; };
    // Integer division rounds down, so grid column 19 becomes 9 in the 16-pixel image. The last
    // grid index, 31, becomes 15, so scaled coordinates stay inside the image.
    auto scale = [n](int v) { return v * n / 32; };

    struct Frame {
        // Inclusive edges are why the loops below run with <= and why a right edge of 31 touches
        // the last column.
        int left, top, right, bottom;  // inclusive, on the 32 x 32 grid
        COLORREF border;
    };
    // Both pictures show the same scene: sky above a horizon at grid row 15, hills below.
    auto drawPicture = [&](const Frame& f) {
        const int l = scale(f.left), t = scale(f.top), r = scale(f.right), b = scale(f.bottom);
        const int horizon = scale(15);
        for (int y = t; y <= b; ++y) {
            for (int x = l; x <= r; ++x) {
                // Diagonal bands three pixels wide, one green and two lime. For example x + y = 18
                // gives 6 % 3 = 0, green, and 21 gives 7 % 3 = 1, lime. Real pixels are used here,
                // not grid units, so the bands do not thin out at size 16.
                COLORREF c = y < horizon ? aqua : (((x + y) / 3) % 3 == 0 ? green : lime);
                // The border is tested last so that it replaces sky or hill on the outermost
                // pixels.
                if (x == l || x == r || y == t || y == b) {
                    c = f.border;
                }
                at(x, y) = c;
            }
        }
    };
    const Frame first{0, 2, 19, 21, navy};
    const Frame second{11, 9, 31, 29, black};
    drawPicture(first);
    // A sun and a cloud in the first picture.
    for (int y = scale(5); y <= scale(8); ++y) {
        for (int x = scale(4); x <= scale(7); ++x) {
            at(x, y) = yellow;
        }
    }
    for (int x = scale(10); x <= scale(15); ++x) {
        at(x, scale(6)) = white;
    }
    // Has to come after the first picture and before the dots: it covers the overlap, and the dots
    // must lie on top of it.
    drawPicture(second);
    // The hidden corner of the first picture, dotted over the second.
    const int r1 = scale(first.right), b1 = scale(first.bottom);
    // Starts one pixel below the second picture's top border to keep that border unbroken. At size
    // 32 this dots column 19 on the even rows 10 to 20.
    for (int y = scale(second.top) + 1; y <= b1; ++y) {
        if (y % 2 == 0) {
            at(r1, y) = grey;
        }
    }
    // The same for the bottom edge: at size 32, row 21 on the even columns 12 to 18.
    for (int x = scale(second.left) + 1; x <= r1; ++x) {
        if (x % 2 == 0) {
            at(x, b1) = grey;
        }
    }
    // A shadow along the second picture's right and bottom edges.
    const int r2 = scale(second.right), b2 = scale(second.bottom);
    // The row below the picture exists at both sizes: row 30 of 32 and row 15 of 16. The test
    // keeps the write inside the image should the frame ever reach the last row.
    if (b2 + 1 < n) {
        for (int x = scale(second.left) + 1; x <= r2; ++x) {
            at(x, b2 + 1) = silver;
        }
    }
    return image;
}

// The small image is drawn afresh instead of being shrunk from the large one, which keeps its
// borders one pixel wide.
IconTemplate AppIcon() {
    return IconTemplate{IDR_MAINFRAME, {DrawAppIcon(32), DrawAppIcon(16)}};
}

// The && chain stops at the first registration that returns false, and those after it are then not
// made. The variable exists only so that its initialiser runs.
[[maybe_unused]] const bool registered =
    RegisterDialogTemplate(MainDialog()) && RegisterDialogTemplate(AboutDialog()) &&
    RegisterDialogTemplate(StatusPanel()) && RegisterMenuTemplate(MainMenu()) &&
    RegisterString(IDS_ABOUTBOX, "Twinseam のﾊﾞｰｼﾞｮﾝ情報(&A)...") && RegisterIcon(AppIcon()) &&
    RegisterVersion(VersionTemplate{
        "1, 0, 0, 1",
        "1, 0, 0, 1",
        "Twinseam MFC ｱﾌﾟﾘｹｰｼｮﾝ",
        "Twinseam",
        "Twinseam.EXE",
        "Twinseam ｱﾌﾟﾘｹｰｼｮﾝ",
        kNotice,
    });

}  // namespace
