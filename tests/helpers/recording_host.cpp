// A match host that records every call the core makes, in order.
#include "helpers/recording_host.h"

#include <algorithm>

namespace twinseam_test {

// Turns the notices, progress steps and wait changes that the core reports into entries of calls,
// in the order they arrive, for a test to compare afterwards. The overrides build a HostCall and
// pass it to Record, which also runs the test's onCall hook. The const queries at the end read
// calls and leave it as it is; nothing here clears it, so a host used for two runs holds both.
std::string DialogText(BmpReadError error) {
    switch (error) {
        case BmpReadError::None:
            return {};
        case BmpReadError::CannotOpen:
            return "ファイルが開けません";
        case BmpReadError::NotBitmap:
            return "This is not a bitmap file";
        case BmpReadError::BadHeader:
            return "ビットマップのヘッダが不正です";
        case BmpReadError::Unsupported:
            return "24ビット非圧縮のビットマップではありません";
        case BmpReadError::BadOffset:
            return "画素データの位置が不正です";
        case BmpReadError::SizeMismatch:
            return "画像サイズが一致しません";
        case BmpReadError::TooLarge:
            return "画像サイズが大きすぎます（上限 一辺" + std::to_string(kMaxPictureSide) +
                   "ピクセル、合計" + std::to_string(kMaxPicturePixels) + "ピクセル）";
        case BmpReadError::Truncated:
            return "ファイルが途中で切れています";
        case BmpReadError::OutOfMemory:
            return "メモリが足りません";
    }
    // Reached only by a value outside the enumerators above; its text is empty, like that of None.
    return {};
}

std::string ToString(const HostCall& call) {
    switch (call.kind) {
        case HostCall::Kind::AppMessage:
            return "AppMessage(" + call.text + ")";
        case HostCall::Kind::PlainMessage:
            return "PlainMessage(" + call.text + ")";
        case HostCall::Kind::OpenProgress:
            return "OpenProgress(" + std::to_string(call.a) + "," + std::to_string(call.b) + ")";
        case HostCall::Kind::SetProgress:
            return "SetProgress(" + std::to_string(call.a) + ")";
        case HostCall::Kind::CloseProgress:
            return "CloseProgress";
        case HostCall::Kind::BeginWait:
            return "BeginWait";
        case HostCall::Kind::EndWait:
            return "EndWait";
    }
    return "?";
}

void RecordingHost::Record(HostCall call) {
    // The call is stored before the hook runs, so it stays in the log even when onCall throws. The
    // hook gets a reference into calls and must not grow or clear that vector while using it.
    calls.push_back(call);
    if (onCall) {
        onCall(calls.back());
    }
}

void RecordingHost::ReportError(BmpReadError error) {
    const std::string text = DialogText(error);
    switch (error) {
        case BmpReadError::CannotOpen:
            // The recorded text ends in a line break that DialogText leaves out, so an expected
            // log entry needs it too.
            Record({HostCall::Kind::AppMessage, text + "\n"});
            break;
        case BmpReadError::NotBitmap:
            Record({HostCall::Kind::PlainMessage, text});
            break;
        default:
            Record({HostCall::Kind::AppMessage, text});
            break;
    }
}
void RecordingHost::ReportListFull(std::int32_t cap) {
    const std::string n = std::to_string(cap);
    // The cap appears twice: 3 gives "一致箇所が3個超えました", a line break, then "3箇所目まで表示します".
    Record({HostCall::Kind::AppMessage,
            "一致箇所が" + n + "個超えました\n" + n + "箇所目まで表示します"});
}
void RecordingHost::OpenProgress(std::int64_t first, std::int64_t last) {
    // The empty braces stand for text, which progress calls don't use; first and last land in a
    // and b.
    Record({HostCall::Kind::OpenProgress, {}, first, last});
}
void RecordingHost::SetProgress(std::int64_t y) {
    Record({HostCall::Kind::SetProgress, {}, y});
}
void RecordingHost::CloseProgress() {
    Record({HostCall::Kind::CloseProgress, {}});
}
void RecordingHost::BeginWait() {
    Record({HostCall::Kind::BeginWait, {}});
}
void RecordingHost::EndWait() {
    Record({HostCall::Kind::EndWait, {}});
}

std::vector<std::string> RecordingHost::Log() const {
    std::vector<std::string> log;
    for (const HostCall& call : calls) {
        log.push_back(ToString(call));
    }
    return log;
}

std::vector<std::string> RecordingHost::LogWithoutProgress() const {
    std::vector<std::string> log;
    for (const HostCall& call : calls) {
        if (call.kind != HostCall::Kind::SetProgress) {
            log.push_back(ToString(call));
        }
    }
    return log;
}

std::vector<std::int64_t> RecordingHost::ProgressRows() const {
    std::vector<std::int64_t> rows;
    for (const HostCall& call : calls) {
        // Rows keep their order and repeats, so a test can see a step that was reported twice.
        if (call.kind == HostCall::Kind::SetProgress) {
            rows.push_back(call.a);
        }
    }
    return rows;
}

int RecordingHost::Count(HostCall::Kind kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [kind](const HostCall& c) { return c.kind == kind; }));
}

}  // namespace twinseam_test
