#include "Common/DirectGraphics/SoftBlend/BlendOperators.h"

#include "Common/DirectGraphics/ChannelMask.h"

namespace softblend {

SChannels16 MakeChannels16(const DWORD masks[3]) {
    SChannels16 ch{};
    for (int c = 0; c < 3; ++c) {
        ch.mask[c] = masks[c] & 0xFFFFu;
        BYTE position = 0, width = 0;
        GetChannelShiftAndBits(ch.mask[c], 2, nullptr, &position, &width);
        // An empty mask gives 0 from every formula; a top of 1 keeps its shifts defined.
        ch.top[c] = ch.mask[c] ? position + width : 1;
    }
    return ch;
}

}  // namespace softblend
