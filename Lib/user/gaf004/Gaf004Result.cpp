/*
 * Sorts an interface version into accepted, wrong family or wrong minor.
 */
#include "Lib/user/gaf004/Gaf004Result.h"

DWORD CheckGaf004InterfaceVersion(DWORD version) {
    // The family is tested first, so 0x000A0100 gives 3, not 25, while 0x000B0001 passes both
    // tests.
    if ((version >> 16) != 0x000B) return GR_VERSION_FAMILY;
    if ((version & 0xFF00) != 0) return GR_VERSION_MINOR;
    return GR_OK;
}
