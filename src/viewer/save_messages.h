// What the user is told when a composite could not be saved, for every window that saves one.
#pragma once

#include "fileio/safe_write.h"

// The message for a failed save; nullptr when the save succeeded. tooLarge says that the
// composite could not even be built for its size, which is why the write failed.
inline const char* SaveFailureMessage(WriteError error, bool tooLarge = false) {
    switch (error) {
        case WriteError::None:
            return nullptr;
        case WriteError::NotRegular:
        case WriteError::ReadOnly:
        case WriteError::CannotCreate:
        case WriteError::NameTooLong:
            return "ファイルを開けませんでした";
        case WriteError::PartlyWritten:
            return "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります）"
                   "。\n"
                   "保存先のファイルは途中までしか書き込まれていません。";
        case WriteError::WriteFailed:
        case WriteError::NoSpace:
        case WriteError::Interrupted:
        case WriteError::Other:
            break;
    }
    return tooLarge ? "合成画像が大きすぎるため保存できませんでした。\nOffset値か余白を小さくしてく"
                      "ださい。"
                    : "ファイルを書き込めませんでした（ディスクの空き容量が足りない可能性があります"
                      "）。\n"
                      "保存先のファイルは変更されていません。";
}
