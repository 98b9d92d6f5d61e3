// What the user is told when a composite could not be saved, for every window that saves one.
#pragma once

#include "fileio/safe_write.h"

// The message for a failed save; nullptr when the save succeeded. tooLarge says that the
// composite could not even be built for its size, which is why the write failed.
inline const char* SaveFailureMessage(FileErrorCode error, bool tooLarge = false) {
    switch (error) {
        case FileErrorCode::None:
            return nullptr;
        case FileErrorCode::NotFound:
        case FileErrorCode::AccessDenied:
        case FileErrorCode::NotRegular:
        case FileErrorCode::IsFolder:
        case FileErrorCode::ReadOnly:
        case FileErrorCode::CannotCreate:
        case FileErrorCode::NameTooLong:
            return "ファイルを開けませんでした";
        case FileErrorCode::PartlyWritten:
            return "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります）"
                   "。\n"
                   "保存先のファイルは途中までしか書き込まれていません。";
        case FileErrorCode::WriteFailed:
        case FileErrorCode::NoSpace:
        case FileErrorCode::Interrupted:
        case FileErrorCode::Other:
            break;
    }
    return tooLarge ? "合成画像が大きすぎるため保存できませんでした。\nOffset値か余白を小さくしてく"
                      "ださい。"
                    : "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります"
                      "）。\n"
                      "保存先のファイルは変更されていません。";
}
