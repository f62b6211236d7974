#include "platform/endrequests.h"
