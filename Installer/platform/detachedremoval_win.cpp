#include "platform/detachedremoval.h"
