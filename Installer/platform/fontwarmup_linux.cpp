#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace Platform {

// The toolkit's font database begins with the same call; once the
// configuration is loaded, the call returns at once.
FontWarmUp::FontWarmUp(bool wanted)
{
    if (!wanted)
        return;
    thread.reset(QThread::create([] { FcInit(); }));
    thread->start();
}

void FontWarmUp::wait()
{
    if (thread)
        thread->wait();
}

} // namespace Platform
