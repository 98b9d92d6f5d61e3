// The colour of more than half of a sample, where there is one, found in one pass by a majority
// vote: a candidate gains a vote for each pixel of its colour and loses one for each other.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace search {

class MajorityColour {
public:
    void Add(COLORREF colour) {
        if (votes_ == 0) {
            candidate_ = colour;
            votes_ = 1;
        } else {
            votes_ += colour == candidate_ ? 1 : -1;
        }
    }
    // The majority's colour where the sample has one, else some colour of it; 0 for none.
    COLORREF Colour() const { return candidate_; }

private:
    COLORREF candidate_ = 0;
    std::int64_t votes_ = 0;
};

}  // namespace search
