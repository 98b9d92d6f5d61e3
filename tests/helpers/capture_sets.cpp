// The captures of real programs in tests/data/captures.
#include "helpers/capture_sets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace twinseam_test {

// Builds a set's folder from the source path fixed at compile time, then lists the captures in it
// or reads their positions.
std::string CaptureSetDir(const std::string& set) {
    return std::string(TWINSEAM_SOURCE_DIR) + "/tests/data/captures/" + set;
}

std::vector<std::string> CaptureFiles(const std::string& set) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(CaptureSetDir(set))) {
        // rfind from position 0 is a prefix test, which leaves out truth.png and positions.txt.
        if (entry.path().filename().string().rfind("cap", 0) == 0) {
            files.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified. Sorting is by text, so cap10.png comes before cap2.png.
    std::sort(files.begin(), files.end());
    return files;
}

std::map<std::string, Position> TruthPositions(const std::string& set) {
    std::map<std::string, Position> where;
    std::ifstream in(CaptureSetDir(set) + "/positions.txt");
    std::string name;
    Position p;
    // Stops at the first entry that does not parse; a file that cannot be opened gives an empty
    // map.
    while (in >> name >> p.x >> p.y) {
        where[name] = p;
    }
    return where;
}

}  // namespace twinseam_test
