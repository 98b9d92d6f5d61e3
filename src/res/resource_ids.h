// Resource and control identifiers.
#pragma once

// Dialog templates, menu, strings, icon.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_JOIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_RESULT_VIEW 129
#define IDD_VIEW_PANEL 130
#define IDR_MAIN_MENU 131
#define IDD_MATCH_SETTINGS 133
#define IDD_RENDER_SETTINGS 134
#define IDD_STATUS_PANEL 135
#define IDD_PROGRESS 136

// System menu item of the About box.
#define IDM_ABOUTBOX 0x0010

// Main dialog.
#define IDC_PANE1 1000
#define IDC_OPEN1 1001
#define IDC_PANE2 1002
#define IDC_OPEN2 1003
#define IDC_PATH1 1004
#define IDC_PATH2 1005
#define IDC_START 1006

// Menu commands.
#define ID_OPEN_PICTURE1 32772
#define ID_OPEN_PICTURE2 32773
#define ID_MATCH_SETTINGS 32774
#define ID_RENDER_SETTINGS 32775

// Result viewer and its panel.
#define IDC_HIT_LIST 1015
#define IDC_CANVAS 1021
#define IDC_PANEL_SETTINGS 1024
#define IDC_PANEL_SAVE 1025
#define IDC_PANEL_REPROCESS 1026
#define IDC_OFFSET_X 1060
#define IDC_OFFSET_Y 1061
#define IDC_SPIN_X 1062
#define IDC_SPIN_Y 1063
#define IDC_CANVAS_SIZE 1074
#define IDC_BACKGROUND_LINE 1075
#define IDC_MARGIN_LINE 1076

// Status panel lines.
#define IDC_STATUS_SIZE1 1066
#define IDC_STATUS_MAXHITS 1073

// Progress dialog.
#define IDC_PROGRESS_BAR 1079
#define IDC_PROGRESS_TEXT 1080
