#include "platform/fontwarmup.h"

namespace Platform {

// The system keeps its fonts ready for every program; there is nothing to
// read ahead.
FontWarmUp::FontWarmUp(bool wanted)
{
    Q_UNUSED(wanted)
}

void FontWarmUp::wait()
{
}

} // namespace Platform
