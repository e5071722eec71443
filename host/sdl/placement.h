// Where a picture lands in the window, or a part of it: what the presenter and its scalers share.
#pragma once

namespace host {

// A rectangle of an output, in its pixels: the picture placed in it, or a part that changed.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

}  // namespace host
