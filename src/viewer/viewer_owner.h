// The main dialog as the viewer sees it: both pictures, the engine, and loading picture 1
// again ("再処理"). The main dialog derives from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "joiner/evidence.h"
#include "platform/framework.h"
#include "settings/settings_owners.h"

class CViewerOwnerDlg : public CEngineOwnerDlg {
public:
    using CEngineOwnerDlg::CEngineOwnerDlg;

    // Loads path as picture 1, as its open button does; when that succeeds, the pixels of cover
    // (one byte a pixel, 0: covered by nothing) are picture 1's coverage.
    virtual void LoadPicture1(const CString& path, std::vector<std::uint8_t> cover) = 0;
    // The folder (ending in '/') for "~temp.bmp"; empty when there is none.
    virtual std::string ScratchFolder() const = 0;
    // Picture side (1 or 2): the engine's pixels with the dialog's size and the coverage.
    virtual PictureView PictureOf(int side) const = 0;

    int m_nWidth1 = 0;
    int m_nHeight1 = 0;
    int m_nWidth2 = 0;
    int m_nHeight2 = 0;
    CBitmap* m_pBitmap1 = nullptr;
    CBitmap* m_pBitmap2 = nullptr;
    CDC m_memDC1;
    CDC m_memDC2;
    CString m_strAppDir;  // the program's folder, ending in '/'
    CEdit m_editPath1;
    // Which pixels of picture 1 (2) something covers, one byte a pixel, 0 where nothing does;
    // empty when every pixel is covered. A pixel not covered agrees with anything in a search
    // and lies beneath the other picture in a composite.
    std::vector<std::uint8_t> m_cover1;
    std::vector<std::uint8_t> m_cover2;
    // What the last START ranked, when it ranked (m_bRanked): the listed hits strongest first
    // with their evidence, how many hits there were and the strongest left out.
    bool m_bRanked = false;
    HitRanking m_ranking;
};
