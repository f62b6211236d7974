#include "platform/filecopy.h"
