// The captures of real programs in tests/data/captures: each set's folder holds capN.png, the
// tall grab truth.png they were cut from, and positions.txt, where each capture lies in it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace twinseam_test {

// The folder of the set.
std::string CaptureSetDir(const std::string& set);

// The set's captures (capN.png), as paths, in the order of their names.
std::vector<std::string> CaptureFiles(const std::string& set);

struct Position {
    long long x = 0, y = 0;
};

// positions.txt: "capN.png X Y", where each capture's top-left pixel lies in truth.png.
std::map<std::string, Position> TruthPositions(const std::string& set);

}  // namespace twinseam_test
